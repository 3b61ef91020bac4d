#!/usr/bin/env python3
"""Writes the preference definition tables of Vy/Pref (PrConstData.cpp) from the design notes.

Every row is read from the notes' markdown at generation time, never retyped here: the
enumeration and value tables, the string sentence, the flag and window lists, and the sentences
that say which value rows share the range procedure and which have procedures of their own.
The written source builds without the notes; regenerate only when the notes change:
  Tools/PrefGen/MakePrefTables.py --notes <notes.md> --root <repository>
"""
import argparse
import os
import re
import sys

HEADER = ('// Written by Tools/PrefGen/MakePrefTables.py; do not edit. The generator makes the same\n'
          '// rows from the same notes.\n')
LOCATIONS = {'acct': 'PREF_LOCATION_ACCT', 'account': 'PREF_LOCATION_ACCT', 'A': 'PREF_LOCATION_ACCT',
             'C': 'PREF_LOCATION_CHAR', 'local': 'PREF_LOCATION_LOCAL', 'L': 'PREF_LOCATION_LOCAL'}


def fail(message):
    sys.exit('MakePrefTables: ' + message)


def section(text, title):
    """The text of the notes' section whose heading ends with the title, up to the next heading."""
    match = re.search(r'^# [^\n]*: ' + re.escape(title) + r'\n(.*?)(?=^# )', text, re.S | re.M)
    if not match:
        fail('no section "%s"' % title)
    return match.group(1)


def table_rows(text, first_header):
    """Cells of the markdown table whose header row starts with first_header."""
    lines = text.split('\n')
    for i, line in enumerate(lines):
        if line.startswith('| ' + first_header + ' |'):
            rows = []
            for row in lines[i + 2:]:
                if not row.startswith('|'):
                    return rows
                rows.append([cell.strip() for cell in row.strip('|').split('|')])
    fail('no table starting with "%s"' % first_header)


def number_list(text):
    """'1, 2, 7 to 9 and 42' as numbers."""
    numbers = []
    for part in re.split(r',\s*|\s+and\s+', text.strip()):
        span = re.fullmatch(r'(-?\d+) to (-?\d+)', part)
        if span:
            numbers += range(int(span.group(1)), int(span.group(2)) + 1)
        elif part:
            numbers.append(int(part))
    return numbers


def default_literal(text):
    """A default of the notes as {kind, value}."""
    text = text.strip()
    if re.fullmatch(r'-?\d+', text):
        return '{PREF_DEFAULT_NUMBER, %su}' % (int(text) & 0xFFFFFFFF)
    kind = {'from the graphics detection': 'PREF_DEFAULT_DETECT',
            'first mapping entry': 'PREF_DEFAULT_FIRST_MAPPING',
            "the user's language": 'PREF_DEFAULT_USER_LANGUAGE'}.get(text)
    if not kind:
        fail('default "%s"' % text)
    return '{%s, 0}' % kind


def name_literal(name):
    return 'u"%s"' % name if name else 'nullptr'


def make(notes):
    text = section(notes, 'Preference definitions')
    out = [HEADER, '#include "Vy/Pref/PrConstLocal.h"\n']

    enums = table_rows(text, 'pref | name | id | values')
    if len(enums) != 8:
        fail('%d enumeration rows' % len(enums))
    out.append('namespace\n{\n')
    for pref, (_, _, _, values, _) in enumerate(enums):
        allowed = number_list(values)
        out.append('constexpr uint32_t ENUM_VALUES_%d[] = {%s};' % (
            pref, ', '.join('(uint32_t)%d' % v if v < 0 else '%d' % v for v in allowed)))
    out.append('\n} // namespace\n')
    out.append('const PrefEnumInfo g_prEnumInfo[PREF_ENUMS] = {')
    for pref, (number, name, ident, values, _) in enumerate(enums):
        if int(number) != pref:
            fail('enumeration %s out of order' % number)
        out.append('    {u"%s", arrsize(ENUM_VALUES_%d), ENUM_VALUES_%d, %s, PREF_LOCATION_LOCAL},' % (
            name.strip('`'), pref, pref, ident))
    out.append('};\n')
    out.append('const PrefDefault g_prEnumDefault[PREF_ENUMS] = {')
    for pref, row in enumerate(enums):
        out.append('    %s, // %d' % (default_literal(row[4]), pref))
    out.append('};\n')

    strings = re.findall(r'(\d) `(\w+)`, id (\d+), (local|account), compared (with|without) case', text)
    if len(strings) != 3:
        fail('%d string rows' % len(strings))
    out.append('const PrefStringInfo g_prStringInfo[PREF_STRINGS] = {')
    for pref, (number, name, ident, location, case) in enumerate(strings):
        if int(number) != pref:
            fail('string %s out of order' % number)
        out.append('    {u"%s", %s, nullptr, %s, %s},' % (
            name, 'PREF_STRING_CASE' if case == 'with' else '0', ident, LOCATIONS[location]))
    out.append('};\n')

    values = table_rows(text, 'pref | name | id | loc')
    if len(values) != 45:
        fail('%d value rows' % len(values))
    shared = re.search(r'Rows ([\d, and to]+) share one range procedure', text)
    own = re.search(r'rows ([\d, and to]+) have procedures of their own', text)
    none = re.search(r'rows ([\d, and to]+) have none', text)
    if not (shared and own and none):
        fail('no sentence on the range procedures')
    shared, own, none = number_list(shared.group(1)), number_list(own.group(1)), number_list(none.group(1))
    if sorted(shared + own + none) != list(range(45)):
        fail('the range procedures do not cover every value row once')
    own_procs = {}
    for pref in own:
        rule = values[pref][5]
        own_procs[pref] = {'language rule': 'PrConstClampLanguage',
                           'audio-language rule': 'PrConstClampAudioLanguage',
                           '-1 to 2, else 2': 'PrConstClampMobileUiScale'}.get(rule) or fail('rule ' + rule)
    ranges = []
    out.append('const PrefValueInfo g_prValueInfo[PREF_VALUES] = {')
    for pref, (number, name, ident, location, check, rule, mapping, _) in enumerate(values):
        if int(number) != pref:
            fail('value %s out of order' % number)
        span = re.fullmatch(r'(\d+) to (\d+)', rule)
        least = re.fullmatch(r'at least (\d+)', rule)
        if pref in shared and span:
            ranges.append('{1, %s, %su}' % span.groups())
        elif pref in shared and least:
            ranges.append('{1, %s, 0xFFFFFFFFu}' % least.group(1))
        elif pref in shared and rule != 'none':
            fail('value %d: range "%s"' % (pref, rule))
        else:
            ranges.append('{0, 0, 0}')
        proc = 'PrConstClampRange' if pref in shared else own_procs.get(pref, 'nullptr')
        out.append('    {u"%s", %s, %s, %s, %s, %s},' % (
            name.strip('`'), 'PREF_VALUE_CHECK' if check == 'yes' else '0', ident, LOCATIONS[location],
            proc, 'PrConstGetMapping' if mapping == 'yes' else 'nullptr'))
    out.append('};\n')
    out.append('const PrefDefault g_prValueDefault[PREF_VALUES] = {')
    for pref, row in enumerate(values):
        out.append('    %s, // %d' % (default_literal(row[7]), pref))
    out.append('};\n')
    out.append('const PrefValueRange g_prValueRange[PREF_VALUES] = {')
    out += ['    %s, // %d' % (r, pref) for pref, r in enumerate(ranges)]
    out.append('};\n')

    flag_text = re.search(r'^Flags: .*?\n(.*?)\n', text, re.S | re.M).group(1)
    flags = re.findall(r'(\d+)(?: `(\w+)`)? = (\d+) ([ACL]) ([01D])', flag_text)
    if [int(f[0]) for f in flags] != list(range(108)):
        fail('flag rows not 0 to 107')
    out.append('const PrefFlagInfo g_prFlagInfo[PREF_FLAGS] = {')
    for number, name, ident, location, _ in flags:
        out.append('    {%s, %s, %s}, // %s' % (name_literal(name), ident, LOCATIONS[location], number))
    out.append('};\n')
    out.append('const PrefDefault g_prFlagDefault[PREF_FLAGS] = {')
    for number, _, _, _, default in flags:
        out.append('    %s, // %s' % (default_literal('from the graphics detection' if default == 'D' else default), number))
    out.append('};\n')

    window_text = re.search(r'^Windows: .*?\n(.*?)\n', text, re.S | re.M).group(1)
    windows = re.findall(r'(\d+) = (\d+) ([ACL])( o)?[;.]', window_text)
    if [int(w[0]) for w in windows] != list(range(105)):
        fail('window rows not 0 to 104')
    out.append('const PrefWindowInfo g_prWindowInfo[PREF_WINDOWS] = {')
    for number, ident, location, opened in windows:
        out.append('    {nullptr, %s, %s, %s}, // %s' % (
            ident, LOCATIONS[location], 'PREF_WINDOW_OPEN' if opened else '0', number))
    out.append('};')
    return '\n'.join(out) + '\n'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--notes', required=True)
    parser.add_argument('--root', required=True)
    args = parser.parse_args()
    with open(args.notes, encoding='utf-8') as notes:
        source = make(notes.read())
    with open(os.path.join(args.root, 'Vy/Pref/PrConstData.cpp'), 'w', encoding='utf-8') as out:
        out.write(source)


if __name__ == '__main__':
    main()
