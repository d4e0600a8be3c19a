#!/usr/bin/python3
"""Builds one variable TrueType file of Noto Sans (weight axis 100 to 900) from the npm package
@fontsource-variable/noto-sans, which ships the face only as WOFF2 files split by script.

All parts are cut from the same source font and keep its glyph names, so a glyph that two parts
share is the same glyph. The first part (Latin) is the base: its tables stay, and the other parts
add their glyphs (outlines, metrics, weight variations), character map entries and glyph classes.
Layout rules come from the Latin part; the other parts add their kerning for the glyphs they
bring (mark positioning of their combining marks is not carried over). The advance-width
variation table is dropped; browsers then take width changes from the outline variations.

usage: noto_variable.py PACKAGE_DIR OUTPUT.ttf
"""
import os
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


def add_part(base: TTFont, part: TTFont) -> set[str]:
    """Adds the glyphs the base lacks; returns their names."""
    order = base.getGlyphOrder()
    known = set(order)
    added: set[str] = set()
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
        added.add(name)
    glyf.glyphOrder = order
    base.setGlyphOrder(order)

    classes = base["GDEF"].table.GlyphClassDef
    part_classes = part["GDEF"].table.GlyphClassDef
    if classes is not None and part_classes is not None:
        for name, value in part_classes.classDefs.items():
            classes.classDefs.setdefault(name, value)
    return added


def merge_var_store(base_store, part_store) -> int:
    """Appends the part's delta sets to the base store; returns the outer index of the first."""
    regions = base_store.VarRegionList.Region
    key = lambda region: tuple((axis.StartCoord, axis.PeakCoord, axis.EndCoord) for axis in region.VarRegionAxis)
    known = {key(region): index for index, region in enumerate(regions)}
    remap = []
    for region in part_store.VarRegionList.Region:
        if key(region) not in known:
            regions.append(region)
            known[key(region)] = len(regions) - 1
        remap.append(known[key(region)])
    base_store.VarRegionList.RegionCount = len(regions)
    offset = len(base_store.VarData)
    for data in part_store.VarData:
        data.VarRegionIndex = [remap[index] for index in data.VarRegionIndex]
        data.VarRegionCount = len(data.VarRegionIndex)
        base_store.VarData.append(data)
    base_store.VarDataCount = len(base_store.VarData)
    return offset


def is_pair_lookup(lookup) -> bool:
    if lookup.LookupType == 9:
        return all(subtable.ExtensionLookupType == 2 for subtable in lookup.SubTable)
    return lookup.LookupType == 2


def pair_subtables(lookup):
    for subtable in lookup.SubTable:
        yield subtable.ExtSubTable if lookup.LookupType == 9 else subtable


def add_kerning(base: TTFont, part: TTFont, new_glyphs: set[str]) -> None:
    """Carries the part's kerning over for pairs whose first glyph the part brought."""
    gpos, part_gpos = base["GPOS"].table, part["GPOS"].table
    wanted = []
    for record in part_gpos.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            wanted += [index for index in record.Feature.LookupListIndex if index not in wanted]
    lookups = []
    for index in wanted:
        lookup = part_gpos.LookupList.Lookup[index]
        # Only pair adjustments; mark filtering sets would point into the part's own mark sets.
        if not is_pair_lookup(lookup) or lookup.LookupFlag & 0x10:
            continue
        kept = []
        for subtable, table in zip(lookup.SubTable, pair_subtables(lookup)):
            glyphs = table.Coverage.glyphs
            if table.Format == 1:
                pairs = [(glyph, pair_set) for glyph, pair_set in zip(glyphs, table.PairSet) if glyph in new_glyphs]
                table.Coverage.glyphs = [glyph for glyph, _ in pairs]
                table.PairSet = [pair_set for _, pair_set in pairs]
                table.PairSetCount = len(pairs)
            else:
                table.Coverage.glyphs = [glyph for glyph in glyphs if glyph in new_glyphs]
            if table.Coverage.glyphs:
                kept.append(subtable)
        if kept:
            lookup.SubTable = kept
            lookup.SubTableCount = len(kept)
            lookups.append(lookup)
    if not lookups:
        return

    part_store = getattr(part["GDEF"].table, "VarStore", None)
    offset = 0 if part_store is None else merge_var_store(base["GDEF"].table.VarStore, part_store)
    shifted = set()
    for lookup in lookups:
        for table in pair_subtables(lookup):
            if table.Format == 1:
                records = [(pair.Value1, pair.Value2) for pair_set in table.PairSet for pair in pair_set.PairValueRecord]
            else:
                records = [(c2.Value1, c2.Value2) for c1 in table.Class1Record for c2 in c1.Class2Record]
            for values in records:
                for value in values:
                    for name in ("XPlaDevice", "YPlaDevice", "XAdvDevice", "YAdvDevice"):
                        device = getattr(value, name, None) if value is not None else None
                        # 0xFFFF marks a value without variation.
                        if (device is not None and device.DeltaFormat == 0x8000 and device.StartSize != 0xFFFF
                                and id(device) not in shifted):
                            device.StartSize += offset
                            shifted.add(id(device))

    first = len(gpos.LookupList.Lookup)
    gpos.LookupList.Lookup.extend(lookups)
    gpos.LookupList.LookupCount = len(gpos.LookupList.Lookup)
    for record in gpos.FeatureList.FeatureRecord:
        if record.FeatureTag == "kern":
            record.Feature.LookupListIndex.extend(range(first, first + len(lookups)))
            record.Feature.LookupCount = len(record.Feature.LookupListIndex)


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
        add_kerning(base, part, add_part(base, part))
        for code, glyph in unicode_map(part).items():
            mapping.setdefault(code, glyph)
    write_cmap(base, mapping)
    if "HVAR" in base:
        del base["HVAR"]
    base["OS/2"].recalcUnicodeRanges(base)
    output.parent.mkdir(parents=True, exist_ok=True)
    # A build and a test may make the file at once: each writes its own file, then renames it.
    temporary = output.with_name(f"{output.name}.{os.getpid()}.tmp")
    try:
        base.save(temporary)
        temporary.replace(output)
    finally:
        temporary.unlink(missing_ok=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
