#!/usr/bin/env bash
# Draws the toolbar picture strip toolbar.gif (812 by 44) with ImageMagick:
# every icon twice, enabled in colour with its top at y 1 and disabled in
# grey with a white etch at y 23, each inside the 22 by 22 pixels at its
# strip position that neighbouring crops do not share. Run it from anywhere;
# it rewrites toolbar.gif beside itself.
set -euo pipefail
cd "$(dirname "$0")"

# x position of each icon in the strip.
declare -A at=(
  [back]=0 [forward]=22 [zoomin]=44 [zoomout]=66 [zoomarea]=88 [centering]=110
  [move]=132 [cancel]=154 [stop]=176 [reload]=198 [mrl]=220 [info]=242
  [prefs]=264 [position]=286 [help]=308 [exit]=330 [connect]=351 [about]=373
  [drawing]=745 [save]=789
  # the request list window's Up and Down, 14 by 14
  [up]=426 [down]=440
  # the drawing-tools window
  [line]=482 [polygon]=504 [square]=526 [circle]=548 [curve]=570 [text]=592
  [link]=614 [edit]=636 [delete]=658 [savedrawing]=680 [preview]=767
)

# The drawing of one icon in a 22 by 22 box: $1 the name, $2 the main
# colour, $3 the accent colour, $4 the fill colour.
icon() {
  local c=$2 a=$3 f=$4
  case $1 in
    back) echo "fill $c stroke none polygon 2,11 11,3 11,8 19,8 19,14 11,14 11,19" ;;
    forward) echo "fill $c stroke none polygon 19,11 10,3 10,8 2,8 2,14 10,14 10,19" ;;
    zoomin|zoomout)
      echo "fill $f stroke $c stroke-width 2 circle 9,9 9,3"
      echo "stroke $c stroke-width 3 line 13,13 19,19"
      echo "stroke $a stroke-width 2 line 6,9 12,9"
      [ "$1" = zoomin ] && echo "stroke $a stroke-width 2 line 9,6 9,12"
      true ;;
    zoomarea)
      echo "stroke $a stroke-width 2 line 7,9 14,9 line 10,6 10,12"
      echo "stroke $c stroke-width 2 line 15,15 20,20"
      echo "fill none stroke $c stroke-width 1 stroke-dasharray 2 2 rectangle 2,2 19,16" ;;
    centering)
      echo "stroke $a stroke-width 1 line 1,1 5,5 line 20,1 16,5 line 1,20 5,16 line 20,20 16,16"
      echo "stroke $a line 8,10 13,10"
      echo "fill none stroke $c stroke-width 1 stroke-dasharray 2 2 rectangle 6,6 15,15" ;;
    move)
      echo "fill $c stroke none polygon 10,1 14,6 12,6 12,9 15,9 15,7 20,11 15,15 15,13 12,13 12,16 14,16 10,20 6,16 8,16 8,13 5,13 5,15 1,11 5,7 5,9 8,9 8,6 6,6" ;;
    cancel) echo "stroke $a stroke-width 3 line 4,4 17,17 line 17,4 4,17" ;;
    stop)
      echo "fill $a stroke $c stroke-width 1 polygon 7,2 14,2 19,7 19,14 14,19 7,19 2,14 2,7"
      echo "fill $f stroke none rectangle 6,9 15,12" ;;
    reload)
      echo "fill none stroke $c stroke-width 2 arc 3,3 18,18 40,320"
      echo "fill $c stroke none polygon 13,2 20,6 13,10" ;;
    mrl)
      echo "fill $f stroke $c stroke-width 1 rectangle 3,2 18,19"
      echo "stroke $a stroke-width 1 line 6,6 15,6 line 6,10 15,10 line 6,14 12,14" ;;
    info)
      echo "fill $a stroke none circle 10,10 10,1"
      echo "fill $f stroke none rectangle 9,9 11,16 rectangle 9,5 11,7" ;;
    prefs)
      echo "stroke $c stroke-width 1 line 2,5 19,5 line 2,10 19,10 line 2,15 19,15"
      echo "fill $a stroke $c rectangle 5,3 8,7 rectangle 13,8 16,12 rectangle 8,13 11,17" ;;
    position)
      echo "fill none stroke $c stroke-width 1 circle 10,10 10,4"
      echo "stroke $a line 10,1 10,19 line 1,10 19,10" ;;
    help) echo "fill $a stroke none font DejaVu-Sans-Bold font-size 18 text 5,17 '?'" ;;
    exit)
      echo "fill $f stroke $c stroke-width 1 rectangle 2,2 11,19"
      echo "fill $a stroke none polygon 9,9 15,9 15,6 20,11 15,16 15,13 9,13" ;;
    connect)
      echo "fill $f stroke $c stroke-width 1 polygon 2,5 8,5 10,7 19,7 19,18 2,18"
      echo "stroke $a line 2,9 19,9" ;;
    about)
      echo "fill $f stroke $c stroke-width 1 roundrectangle 1,1 51,20 4,4"
      echo "fill $c stroke none font DejaVu-Sans-Bold font-size 11 text 9,15 'About'" ;;
    drawing)
      echo "fill $a stroke $c stroke-width 1 polygon 4,14 14,4 17,7 7,17"
      echo "fill $c stroke none polygon 4,14 7,17 2,19" ;;
    save|savedrawing)
      echo "fill $c stroke none rectangle 2,2 19,19"
      echo "fill $f rectangle 5,3 15,9"
      echo "fill $a rectangle 7,13 14,19"
      [ "$1" = savedrawing ] && echo "fill $f stroke $c polygon 13,13 19,13 19,19"
      true ;;
    up) echo "fill $c stroke none polygon 6,1 11,7 8,7 8,10 4,10 4,7 1,7" ;;
    down) echo "fill $c stroke none polygon 6,10 11,4 8,4 8,1 4,1 4,4 1,4" ;;
    line) echo "stroke $c stroke-width 2 line 3,18 18,3" ;;
    polygon) echo "fill none stroke $c stroke-width 2 polygon 3,17 7,4 18,7 15,18" ;;
    square) echo "fill none stroke $c stroke-width 2 rectangle 3,5 18,16" ;;
    circle) echo "fill none stroke $c stroke-width 2 circle 10,10 10,3" ;;
    curve) echo "fill none stroke $c stroke-width 2 bezier 2,18 6,0 14,22 19,3" ;;
    text) echo "fill $c stroke none font DejaVu-Sans-Bold font-size 17 text 4,17 'A'" ;;
    link)
      echo "fill none stroke $c stroke-width 2 roundrectangle 1,7 11,14 3,3"
      echo "fill none stroke $a stroke-width 2 roundrectangle 9,7 20,14 3,3" ;;
    edit)
      echo "fill none stroke $c stroke-width 1 rectangle 2,5 14,17"
      echo "fill $a stroke none rectangle 1,4 3,6 rectangle 13,16 15,18"
      echo "fill $c polygon 12,10 19,3 20,4 13,11" ;;
    delete)
      echo "fill none stroke $c stroke-width 1 rectangle 2,5 12,15"
      echo "stroke $a stroke-width 2 line 11,11 19,19 line 19,11 11,19" ;;
    preview)
      echo "fill $f stroke $c stroke-width 1 rectangle 2,3 19,18"
      echo "fill none stroke $a stroke-width 1 circle 10,10 10,6"
      echo "fill $a stroke none circle 10,10 10,8" ;;
  esac
}

args=()
for name in "${!at[@]}"; do
  x=$((${at[$name]} + 1))
  # The disabled icons of a 24-pixel crop start 22 rows down, those of the
  # 14-pixel Up and Down 12 rows down.
  down=23
  case $name in up | down) down=13 ;; esac
  # Enabled: dark blue drawing with red accents on white fills.
  args+=(-draw "translate $x,1 $(icon "$name" '#10307a' '#c02020' white | tr '\n' ' ')")
  # Disabled: a white etch one pixel below and right, then grey.
  args+=(-draw "translate $((x + 1)),$((down + 1)) $(icon "$name" white white white | tr '\n' ' ')")
  args+=(-draw "translate $x,$down $(icon "$name" '#808080' '#808080' '#c6c6c6' | tr '\n' ' ')")
done
convert -size 812x44 'xc:rgb(198,198,198)' +antialias "${args[@]}" -colors 32 toolbar.gif
