#!/usr/bin/env python3
"""Writes a generated map document of about SIZE megabytes (Shift_JIS) and
the same drawing as plain SVG, for the rendering benchmarks.

usage: mapgen.py SIZE_MB OUT_PREFIX   -> OUT_PREFIX.ovsd, OUT_PREFIX.svg

Random walks of 10 to 40 vertices (a few of them closed and filled), circles
and short texts, in groups of 200 objects, over a local grid of 100 000 x
52 000 points mapped onto 139..140 E, 35..35.52 N. The seed is fixed, so a
size always gives the same drawing. In the SVG a pixel is about 163 grid
points at 614 pixels wide: circle radii, font sizes and stroke widths are given in grid points of that scale.
"""
import random
import sys

GRID_X, GRID_Y = 100000, 52000
PX = GRID_X / 614  # grid points per pixel at the default canvas width
COLOURS = ["#505050", "#336699", "#cc3300", "#008000", "#996600", "#000080"]
WORDS = ["駅前通り", "東京", "川", "公園", "国道１号", "市役所", "橋", "港"]


def main():
    size = int(float(sys.argv[1]) * 1_000_000)
    prefix = sys.argv[2]
    rng = random.Random(size)
    ovsd = [
        '<?xml version="1.0" encoding="Shift_JIS"?>\n<ovsd>\n<ovsl>\n<dataset>\n'
        "  <name>生成地図</name>\n  <copyright>(C) 生成データ</copyright>\n"
        "  <unit>D/WGS84</unit>\n"
        '  <graphics type="svg" xlink:href="map.svg"/>\n'
        "  <dataarea><bl>139.0,35.0</bl><tr>140.0,35.52</tr></dataarea>\n"
        '  <translation style="diagonal">\n'
        f"    <localarea><bl>0,{GRID_Y}</bl><tr>{GRID_X},0</tr></localarea>\n"
        "    <globalarea><bl>139.0,35.0</bl><tr>140.0,35.52</tr></globalarea>\n"
        "  </translation>\n</dataset>\n</ovsl>\n"
        f'<svg width="{GRID_X}" height="{GRID_Y}">\n'
    ]
    svg = [
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {GRID_X} {GRID_Y}" '
        'width="614" height="320">\n<rect width="100%" height="100%" fill="#ffffff"/>\n'
    ]
    written = sum(len(s) for s in ovsd)
    group = 0
    while written < size:
        colour = COLOURS[group % len(COLOURS)]
        width = 1 + group % 2
        o = [f'<g id="g{group}" style="stroke:{colour};fill:none;stroke-width:{width}">\n']
        s = [f'<g stroke="{colour}" fill="none" stroke-width="{width * PX:.0f}">\n']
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
                    o.append(f'  <polyline points="{" ".join(pts)}" style="stroke:none;fill:#e0e0a0"/>\n')
                    s.append(f'  <polygon points="{" ".join(pts)}" stroke="none" fill="#e0e0a0" '
                             'fill-rule="evenodd"/>\n')
                else:
                    o.append(f'  <polyline points="{" ".join(pts)}"/>\n')
                    s.append(f'  <polyline points="{" ".join(pts)}"/>\n')
            elif kind < 0.92:
                cx, cy, r = rng.randint(0, GRID_X), rng.randint(0, GRID_Y), rng.randint(2, 6)
                o.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}"/>\n')
                s.append(f'  <circle cx="{cx}" cy="{cy}" r="{r * PX:.0f}"/>\n')
            else:
                x, y, word = rng.randint(0, GRID_X), rng.randint(0, GRID_Y), rng.choice(WORDS)
                o.append(f'  <text x="{x}" y="{y}" style="fill:#000000;stroke:none;font-size:12">{word}</text>\n')
                s.append(f'  <text x="{x}" y="{y}" fill="#000000" stroke="none" '
                         f'font-size="{12 * PX:.0f}">{word}</text>\n')
        o.append("</g>\n")
        s.append("</g>\n")
        ovsd.extend(o)
        svg.extend(s)
        written += sum(len(t.encode("shift_jis")) for t in o)
        group += 1
    ovsd.append("</svg>\n</ovsd>\n")
    svg.append("</svg>\n")
    with open(prefix + ".ovsd", "wb") as f:
        f.write("".join(ovsd).encode("shift_jis"))
    with open(prefix + ".svg", "wb") as f:
        f.write("".join(svg).encode("utf-8"))


if __name__ == "__main__":
    main()
