#!/usr/bin/env python3
# Writes escaped_code_points.hpp from the Unicode database of the running Python.
import os
import unicodedata

# Other_Grapheme_Extend (PropList.txt): characters that extend a grapheme beyond Mn and Me.
OGE = [(0x09BE,0x09BE),(0x09D7,0x09D7),(0x0B3E,0x0B3E),(0x0B57,0x0B57),(0x0BBE,0x0BBE),(0x0BD7,0x0BD7),
       (0x0CC2,0x0CC2),(0x0CD5,0x0CD6),(0x0D3E,0x0D3E),(0x0D57,0x0D57),(0x0DCF,0x0DCF),(0x0DDF,0x0DDF),
       (0x1B35,0x1B35),(0x200C,0x200C),(0x302E,0x302F),(0xFF9E,0xFF9F),(0x1133E,0x1133E),(0x11357,0x11357),
       (0x114B0,0x114B0),(0x114BD,0x114BD),(0x115AF,0x115AF),(0x11930,0x11930),(0x1D165,0x1D165),
       (0x1D16E,0x1D172),(0xE0020,0xE007F)]
def oge(c): return any(a<=c<=b for a,b in OGE)
def escaped(c):
    cat = unicodedata.category(chr(c))
    return (cat in ("Zs","Zl","Zp","Cc","Cf","Cs","Co","Cn") and c != 0x20) or cat in ("Mn","Me") or oge(c)
ranges=[]
start=None
for c in range(0x7F, 0x110000):
    e = escaped(c)
    if e and start is None: start=c
    if not e and start is not None:
        ranges.append((start,c-1)); start=None
if start is not None: ranges.append((start,0x10FFFF))
lines=[]
row=[]
for a,b in ranges:
    row.append("{0x%X, 0x%X}," % (a,b))
    if len(row)==4:
        lines.append("    "+" ".join(row)); row=[]
if row: lines.append("    "+" ".join(row))
out = """#pragma once

// Code points that a quoted text in a message shows as an escape (\\u{...}) rather than as
// itself: separators, controls, format characters, surrogates, private-use and unassigned
// code points, and the marks that extend the grapheme before them. Closed ranges, sorted.
// Generated from the Unicode Character Database (version %s): general categories Zs, Zl, Zp,
// Cc, Cf, Cs, Co, Cn (the space excepted), Mn and Me, and Other_Grapheme_Extend.

#include <array>

namespace zuvo::json {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

inline constexpr std::array<CodePointRange, %d> escaped_code_points{{
%s
}};

} // namespace zuvo::json
""" % (unicodedata.unidata_version, len(ranges), "\n".join(lines))
open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "escaped_code_points.hpp"), "w").write(out)
