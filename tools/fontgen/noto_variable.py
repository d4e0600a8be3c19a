#!/usr/bin/python3
"""Builds one variable TrueType file of Noto Sans (weight axis 100 to 900) from the npm package
@fontsource-variable/noto-sans, which ships the face only as WOFF2 files split by script.

All parts are cut from the same source font and keep its glyph names, so a glyph that two parts
share is the same glyph. The first part (Latin) is the base: its tables stay, and the other parts
add their glyphs (outlines, metrics, weight variations), character map entries and glyph classes.
Kerning and other layout rules come from the Latin part only. The advance-width variation table
is dropped; browsers then take width changes from the outline variations.

usage: noto_variable.py PACKAGE_DIR OUTPUT.ttf
"""
import sys
from pathlib import Path

from fontTools.ttLib import TTFont, newTable

PARTS = ["latin", "latin-ext", "cyrillic", "cyrillic-ext", "greek", "greek-ext", "vietnamese"]


def load(package: Path, part: str) -> TTFont:
    font = TTFont(package / "files" / f"noto-sans-{part}-wght-normal.woff2")
    font.flavor = None
    return font


def unicode_map(font: TTFont) -> dict[int, str]:
    mapping: dict[int, str] = {}
    for table in font["cmap"].tables:
        if table.isUnicode():
            mapping.update(table.cmap)
    return mapping


def add_part(base: TTFont, part: TTFont) -> None:
    order = base.getGlyphOrder()
    known = set(order)
    glyf, hmtx, gvar = base["glyf"], base["hmtx"], base["gvar"]
    part_glyf = part["glyf"]
    # A composite may name glyphs that only this part brings; all of them are added before saving.
    for name in part.getGlyphOrder():
        if name in known:
            continue
        glyph = part_glyf[name]
        glyf.glyphs[name] = glyph
        hmtx.metrics[name] = part["hmtx"].metrics[name]
        gvar.variations[name] = part["gvar"].variations.get(name, [])
        order.append(name)
        known.add(name)
    glyf.glyphOrder = order
    base.setGlyphOrder(order)

    classes = base["GDEF"].table.GlyphClassDef
    part_classes = part["GDEF"].table.GlyphClassDef
    if classes is not None and part_classes is not None:
        for name, value in part_classes.classDefs.items():
            classes.classDefs.setdefault(name, value)


def write_cmap(base: TTFont, mapping: dict[int, str]) -> None:
    from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_12

    bmp = {code: name for code, name in mapping.items() if code <= 0xFFFF}
    tables = []
    for platform, encoding in ((0, 3), (3, 1)):
        sub = cmap_format_4(4)
        sub.platformID, sub.platEncID, sub.language, sub.cmap = platform, encoding, 0, dict(bmp)
        tables.append(sub)
    if len(bmp) != len(mapping):
        for platform, encoding in ((0, 4), (3, 10)):
            sub = cmap_format_12(12)
            sub.platformID, sub.platEncID, sub.language, sub.cmap = platform, encoding, 0, dict(mapping)
            tables.append(sub)
    cmap = newTable("cmap")
    cmap.tableVersion = 0
    cmap.tables = tables
    base["cmap"] = cmap


def main() -> int:
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    package, output = Path(sys.argv[1]), Path(sys.argv[2])
    sources = [Path(__file__)] + [package / "files" / f"noto-sans-{part}-wght-normal.woff2" for part in PARTS]
    # Leave an up-to-date file alone, so the web build does not see a changed input every time.
    if output.exists() and output.stat().st_mtime >= max(source.stat().st_mtime for source in sources):
        return 0
    base = load(package, PARTS[0])
    # Decompile the glyph tables now so that added glyphs join complete tables.
    for tag in ("glyf", "hmtx", "gvar", "GDEF"):
        base[tag]
    for glyph in base.getGlyphOrder():
        base["gvar"].variations.setdefault(glyph, [])
    mapping = unicode_map(base)
    for name in PARTS[1:]:
        part = load(package, name)
        add_part(base, part)
        for code, glyph in unicode_map(part).items():
            mapping.setdefault(code, glyph)
    write_cmap(base, mapping)
    if "HVAR" in base:
        del base["HVAR"]
    base["OS/2"].recalcUnicodeRanges(base)
    output.parent.mkdir(parents=True, exist_ok=True)
    temporary = output.with_suffix(".tmp")
    base.save(temporary)
    temporary.replace(output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
