#!/usr/bin/env python3
"""Writes a generated map document of about SIZE megabytes (Shift_JIS) and,
for each canvas, the same drawing as plain SVG, for the rendering benchmarks.

usage: mapgen.py SIZE_MB OUT_PREFIX [WxH ...]
       -> OUT_PREFIX.ovsd, OUT_PREFIX-WxH.svg for each canvas (default 614x320)

Random walks of 10 to 40 vertices (a few of them closed and filled), circles
and short texts, in groups of 200 objects, over a local grid of 100 000 x
52 000 points mapped onto 139..140 E, 35..35.52 N. The seed is fixed, so a
size always gives the same drawing.

Each SVG shows what mapclient-render paints on that canvas: the data area
widened along one side to the canvas' shape and centred, at the canvas'
size in pixels, so nothing is stretched. mapclient-render gives stroke
widths, circle radii and font sizes in pixels whatever the scale, so the SVG
gives them in grid points of its own canvas' scale; it also carries the
copyright line that mapclient-render writes in the bottom left corner.
"""
import random
import sys

GRID_X, GRID_Y = 100000, 52000
COLOURS = ["#505050", "#336699", "#cc3300", "#008000", "#996600", "#000080"]
WORDS = ["駅前通り", "東京", "川", "公園", "国道１号", "市役所", "橋", "港"]
COPYRIGHT = "(C) 生成データ"


def generate(size):
    """The document's text and its groups: (colour, width, objects), where an
    object is ("line", points), ("area", points), ("circle", cx, cy, r) or
    ("text", x, y, word), all in grid points except r (pixels)."""
    rng = random.Random(size)
    ovsd = [
        '<?xml version="1.0" encoding="Shift_JIS"?>\n<ovsd>\n<ovsl>\n<dataset>\n'
        "  <name>生成地図</name>\n"
        f"  <copyright>{COPYRIGHT}</copyright>\n"
        "  <unit>D/WGS84</unit>\n"
        '  <graphics type="svg" xlink:href="map.svg"/>\n'
        "  <dataarea><bl>139.0,35.0</bl><tr>140.0,35.52</tr></dataarea>\n"
        '  <translation style="diagonal">\n'
        f"    <localarea><bl>0,{GRID_Y}</bl><tr>{GRID_X},0</tr></localarea>\n"
        "    <globalarea><bl>139.0,35.0</bl><tr>140.0,35.52</tr></globalarea>\n"
        "  </translation>\n</dataset>\n</ovsl>\n"
        f'<svg width="{GRID_X}" height="{GRID_Y}">\n'
    ]
    groups = []
    written = sum(len(s) for s in ovsd)
    group = 0
    while written < size:
        colour = COLOURS[group % len(COLOURS)]
        width = 1 + group % 2
        objects = []
        o = [f'<g id="g{group}" style="stroke:{colour};fill:none;stroke-width:{width}">\n']
        for _ in range(200):
            kind = rng.random()
            if kind < 0.85:
                x, y = rng.randint(0, GRID_X), rng.randint(0, GRID_Y)
                pts = []
                for _ in range(rng.randint(10, 40)):
                    pts.append(f"{x},{y}")
                    x += rng.randint(-400, 400)
                    y += rng.randint(-400, 400)
                if kind < 0.05:
                    pts.append(pts[0])
                    points = " ".join(pts)
                    o.append(f'  <polyline points="{points}" style="stroke:none;fill:#e0e0a0"/>\n')
                    objects.append(("area", points))
                else:
                    points = " ".join(pts)
                    o.append(f'  <polyline points="{points}"/>\n')
                    objects.append(("line", points))
            elif kind < 0.92:
                cx, cy, r = rng.randint(0, GRID_X), rng.randint(0, GRID_Y), rng.randint(2, 6)
                o.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}"/>\n')
                objects.append(("circle", cx, cy, r))
            else:
                x, y, word = rng.randint(0, GRID_X), rng.randint(0, GRID_Y), rng.choice(WORDS)
                o.append(f'  <text x="{x}" y="{y}" style="fill:#000000;stroke:none;font-size:12">{word}</text>\n')
                objects.append(("text", x, y, word))
        o.append("</g>\n")
        ovsd.extend(o)
        groups.append((colour, width, objects))
        written += sum(len(t.encode("shift_jis")) for t in o)
        group += 1
    ovsd.append("</svg>\n</ovsd>\n")
    return "".join(ovsd), groups


def svg_for(groups, width, height):
    """The drawing as SVG for a canvas of width x height pixels."""
    scale = min(width / GRID_X, height / GRID_Y)  # pixels per grid point
    px = 1 / scale
    vw, vh = width * px, height * px
    vx, vy = (GRID_X - vw) / 2, (GRID_Y - vh) / 2
    s = [
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="{vx:.2f} {vy:.2f} {vw:.2f} {vh:.2f}" '
        f'width="{width}" height="{height}">\n'
        f'<rect x="{vx:.2f}" y="{vy:.2f}" width="{vw:.2f}" height="{vh:.2f}" fill="#ffffff"/>\n'
    ]
    for colour, stroke, objects in groups:
        s.append(f'<g stroke="{colour}" fill="none" stroke-width="{stroke * px:.2f}">\n')
        for o in objects:
            if o[0] == "line":
                s.append(f'  <polyline points="{o[1]}"/>\n')
            elif o[0] == "area":
                s.append(f'  <polygon points="{o[1]}" stroke="none" fill="#e0e0a0" fill-rule="evenodd"/>\n')
            elif o[0] == "circle":
                s.append(f'  <circle cx="{o[1]}" cy="{o[2]}" r="{o[3] * px:.2f}"/>\n')
            else:
                s.append(f'  <text x="{o[1]}" y="{o[2]}" fill="#000000" stroke="none" '
                         f'font-size="{12 * px:.2f}">{o[3]}</text>\n')
        s.append("</g>\n")
    s.append(f'<text x="{vx + 6 * px:.2f}" y="{vy + vh - 5 * px:.2f}" fill="#000000" font-size="{12 * px:.2f}">'
             f"{COPYRIGHT}</text>\n</svg>\n")
    return "".join(s)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: mapgen.py SIZE_MB OUT_PREFIX [WxH ...]")
    size = int(float(sys.argv[1]) * 1_000_000)
    prefix = sys.argv[2]
    canvases = sys.argv[3:] or ["614x320"]
    document, groups = generate(size)
    with open(prefix + ".ovsd", "wb") as f:
        f.write(document.encode("shift_jis"))
    for canvas in canvases:
        width, height = (int(v) for v in canvas.split("x"))
        with open(f"{prefix}-{canvas}.svg", "wb") as f:
            f.write(svg_for(groups, width, height).encode("utf-8"))


if __name__ == "__main__":
    main()
