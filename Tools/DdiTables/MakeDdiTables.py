#!/usr/bin/env python3
"""Writes Engine/Gr/Ddi/DdiTables.cpp: the fixed tables of the render back-end core, read from
the tables of the back ends' design document (a Markdown file) rather than typed by hand.

Tables read: the state defaults (render, sampler and texture-stage states), the texture-op and
buffer-op tables of the stage translation, the engine constant names, the texture-generation
recipes of the vertex shader generator, the GLSL source modifiers and plain opcode forms of the
translator, and the texture-stage operations of the fragment shader builder.

Usage: MakeDdiTables.py <design document.md> > Engine/Gr/Ddi/DdiTables.cpp
"""
import re
import sys


def rows_after(lines, marker, header=None):
    """The body rows (lists of cells) of the first table after the first line holding marker
    (and, when given, whose header row starts with header)."""
    start = next(i for i, l in enumerate(lines) if marker in l)
    i = start
    while True:
        while not lines[i].startswith('|'):
            i += 1
        if header is None or lines[i].startswith(header):
            break
        while lines[i].startswith('|'):
            i += 1
    i += 2  # header and rule
    rows = []
    while i < len(lines) and lines[i].startswith('|'):
        rows.append([c.strip() for c in lines[i].strip().strip('|').split('|')])
        i += 1
    return rows


def first_int(text):
    return int(re.match(r'-?(0x[0-9A-Fa-f]+|\d+)', text).group(0), 0)


def indices(cell):
    """State indices in parentheses: '(8)', '(1), (2)' or a range '(7-10)'."""
    out = []
    for m in re.finditer(r'\((\d+)(?:-(\d+))?\)', cell):
        lo = int(m.group(1))
        hi = int(m.group(2)) if m.group(2) else lo
        out.extend(range(lo, hi + 1))
    return out


def value_or_nodef(cell):
    return first_int(cell) if re.match(r'-?\d', cell) else None


def c_array(values, per_line=8, fmt=lambda v: str(v)):
    text = []
    for i in range(0, len(values), per_line):
        text.append('    ' + ', '.join(fmt(v) for v in values[i:i + per_line]) + ',')
    return '\n'.join(text)


def defaults(lines, out):
    rs = [None] * 64
    for name, value in rows_after(lines, 'Render states (index: default)'):
        for i in indices(name):
            rs[i] = value_or_nodef(value)
    ss = [None] * 32
    for name, value in rows_after(lines, 'Sampler states:'):
        for i in indices(name):
            ss[i] = value_or_nodef(value)
    ts = [[None] * 32, [None] * 32]
    for name, first, other in rows_after(lines, '| State | Stage 0 | Other stages |',
                                         '| State | Stage 0'):
        for i in indices(name):
            ts[0][i] = value_or_nodef(first)
            ts[1][i] = value_or_nodef(other)
    fmt = lambda v: 'DDI_NODEF' if v is None else str(v)
    out.append('const uint32_t g_ddiDefaultRenderState[DDI_RS_COUNT] = {')
    out.append(c_array(rs, fmt=fmt))
    out.append('};\n')
    out.append('const uint32_t g_ddiDefaultSamplerState[DDI_SAMPLER_STATE_COUNT] = {')
    out.append(c_array(ss, fmt=fmt))
    out.append('};\n')
    out.append('const uint32_t g_ddiDefaultStageState[2][DDI_TSS_COUNT] = {')
    for col in ts:
        out.append('    {')
        out.append(c_array(col, fmt=fmt))
        out.append('    },')
    out.append('};\n')


def tex_ops(lines, out):
    ops = [None] * 24
    for names, d3d, swap, compl in rows_after(lines, 'Texture-op table'):
        for n in names.split(','):
            ops[int(n)] = (first_int(d3d), int(swap), int(compl))
    assert all(ops), 'texture-op table incomplete'
    out.append('const DdiTexOp g_ddiTexOps[DDI_GR_TEXOPS] = {')
    out.append(c_array(ops, per_line=4, fmt=lambda o: '{%d, %d, %d}' % o))
    out.append('};\n')


BLEND = {'zero': 1, 'one': 2, 'source colour': 3, 'inverse source colour': 4,
         'source alpha': 5, 'inverse source alpha': 6, 'destination colour': 9}
ALPHA_TEST = {'no': 'DDI_ALPHA_TEST_NONE', 'yes': 'DDI_ALPHA_TEST_ON',
              'yes (inverted)': 'DDI_ALPHA_TEST_INVERTED',
              'yes (reference 0)': 'DDI_ALPHA_TEST_ZERO'}


def buffer_ops(lines, out):
    ops = [None] * 24
    for names, src, dst, test, fog in rows_after(lines, 'Buffer-op table'):
        fogv = ('0, 0' if fog == 'device' else '1, ' + fog)
        for n in names.split(','):
            ops[int(n)] = '{%d, %d, %s, %s}' % (BLEND[src], BLEND[dst], ALPHA_TEST[test], fogv)
    assert all(ops), 'buffer-op table incomplete'
    out.append('const DdiBufferOp g_ddiBufferOps[DDI_GR_TEXOPS] = {')
    out.append(c_array(ops, per_line=2))
    out.append('};\n')


def const_names(lines, out):
    entries = []
    for ident, name, rows, _ in rows_after(lines, '| Id | Name | Rows | Value |',
                                           '| Id | Name | Rows'):
        m = re.match(r'(\d+)(?:-(\d+))?$', ident)
        lo, hi = int(m.group(1)), int(m.group(2) or m.group(1))
        nrows = first_int(rows)
        if hi > lo:
            base = re.match(r'(\w+?)0-7$', name).group(1)
            for k in range(hi - lo + 1):
                entries.append((base + str(k), lo + k, nrows))
        else:
            entries.append((name, lo, nrows))
    assert [e[1] for e in entries] == list(range(54)), 'constant ids not 0-53'
    out.append('// By id.')
    out.append('const DdiConstName g_ddiConstNames[DDI_CONST_COUNT] = {')
    out.append(c_array(entries, per_line=3, fmt=lambda e: '{"%s", %d, %d}' % e))
    out.append('};\n')
    by_name = sorted(entries, key=lambda e: e[0].encode())
    out.append('// Sorted by name (byte order) for the bisection.')
    out.append('const uint8_t g_ddiConstByName[DDI_CONST_COUNT] = {')
    out.append(c_array([e[1] for e in by_name], per_line=16))
    out.append('};\n')


def snake(name):
    name = name.strip('`')
    return 'DDI_VEC_' + re.sub(r'(?<=[a-z0-9])(?=[A-Z])', '_', name).upper()


def texgen(lines, out, enums):
    table = []
    for row in rows_after(lines, '| `coordIndex` | Space 0 object', '| `coordIndex`'):
        cells = []
        for cell in row[1:]:
            if cell == 'unhandled':
                cells.append(('DDI_VEC_NONE', 0))
                continue
            m = re.match(r'(\S+)( \(3\))?$', cell)
            e = snake(m.group(1))
            if e not in enums:
                enums.append(e)
            cells.append((e, 1 if m.group(2) else 0))
        table.append(cells)
    assert len(table) == 5
    out.append('// By coordIndex - 8, then space (object, tangent, view, world).')
    out.append('const DdiTexGenRecipe g_ddiTexGenRecipes[5][4] = {')
    for cells in table:
        out.append('    {' + ', '.join('{%s, %d}' % c for c in cells) + '},')
    out.append('};\n')


def split_top(text):
    """Splits at commas outside parentheses."""
    parts, depth, cur = [], 0, ''
    for ch in text:
        if ch == '(':
            depth += 1
        elif ch == ')':
            depth -= 1
        if ch == ',' and depth == 0:
            parts.append(cur.strip())
            cur = ''
        else:
            cur += ch
    parts.append(cur.strip())
    return parts


def c_str(text):
    # The generated strings use one-digit octal escapes (\\1 to \\6): no digit may follow one.
    assert not re.search('[\x01-\x06][0-7]', text), text
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def modifiers(lines, out):
    forms = []
    for name, text in rows_after(lines, '| Modifier | Text |'):
        text = re.sub(r' \(these only.*\)$', '', text)
        swz = text.endswith(' followed by the swizzle')
        text = text.replace(' followed by the swizzle', '')
        # %1$s stands for the register, %2$s for the swizzle: x is both, r the register alone.
        form = re.sub(r'\bx\b', '\x01\x02', text)
        form = re.sub(r'\br\b', '\x01', form)
        if swz:
            form += '\x02'
        for _ in split_top(name):
            forms.append(form)
    assert len(forms) == 14, 'source modifiers are not 14'
    out.append('// Source modifiers by index: \\1 stands for the register, \\2 for its swizzle.')
    out.append('const char* const g_ddiGlslModifiers[DDI_GLSL_MODIFIERS] = {')
    for f in forms:
        out.append('    ' + c_str(f).replace('\x01', '\\1').replace('\x02', '\\2') + ',')
    out.append('};\n')


def opcode_forms(lines, out):
    plain = []
    for names, form in rows_after(lines, '| Instruction | GLSL |'):
        form = re.sub(r' \(the sources take.*\)$', '', form)
        ops = names.split(', ')
        if (any(' ' in o for o in ops) or '"' in form or 'the ' in form or 'matrix' in form
                or 'sampler' in form):
            continue
        forms = split_top(form)
        if len(forms) != len(ops):
            forms = [form] * len(ops)
        for o, f in zip(ops, forms):
            plain.append((o, f))
    out.append('// Instructions whose statement is one expression of the sources a, b and c.')
    out.append('const DdiGlslForm g_ddiGlslForms[] = {')
    for o, f in plain:
        out.append('    {%s, %s},' % (c_str(o), c_str(f)))
    out.append('    {nullptr, nullptr},')
    out.append('};\n')


def tss_ops(lines, out):
    ops = {}
    for name, text in rows_after(lines, 'Operations (a1, a2 the formatted arguments'):
        n = first_int(name)
        if not text.startswith('('):
            if not text.startswith('mix') and not text[0].isdigit():
                continue
        # Add-smooth takes the first argument as modified (complemented arguments included).
        text = text.replace('(1.0 - a1)', '(1.0 - (a1))')
        text = text.replace('(a1 alpha)', '(\x03)')
        text = text.replace('v_output0.a', '\x04').replace('s(N − 1).a', '\x05')
        text = text.replace('sN.a', '\x06')
        text = text.replace('a1', '\x01').replace('a2', '\x02')
        ops[n] = text
    out.append('// Texture-stage operations by D3DTEXTUREOPERATION (null: not built): \\1 and \\2 the')
    out.append('// arguments, \\3 the first argument replicated from alpha, \\4 the diffuse alpha, \\5 the')
    out.append('// current alpha, \\6 the stage\'s own sample alpha.')
    out.append('const char* const g_ddiTssOps[DDI_TSS_OPS] = {')
    for k in range(19):
        if k in ops:
            t = c_str(ops[k])
            for a, b in (('\x01', '\\1'), ('\x02', '\\2'), ('\x03', '\\3'), ('\x04', '\\4'),
                         ('\x05', '\\5'), ('\x06', '\\6')):
                t = t.replace(a, b)
            out.append('    %s, // %d' % (t, k))
        else:
            out.append('    nullptr, // %d' % k)
    out.append('};\n')


def main():
    lines = open(sys.argv[1], encoding='utf-8').read().splitlines()
    out = ['// Generated by Tools/DdiTables/MakeDdiTables.py from the back ends\' design document;',
           '// do not edit.',
           '#include "Engine/Gr/Ddi/DdiTables.h"', '']
    defaults(lines, out)
    tex_ops(lines, out)
    buffer_ops(lines, out)
    const_names(lines, out)
    enums = []
    body = []
    texgen(lines, body, enums)
    modifiers(lines, out)
    opcode_forms(lines, out)
    tss_ops(lines, out)
    out.extend(body)
    sys.stdout.write('\n'.join(out) + '\n')
    sys.stderr.write('texgen values: ' + ' '.join(enums) + '\n')


main()
