#!/usr/bin/env python3
"""Writes the constant tables of Vy/Const (and the language tables of Vy/Lang) as C++ sources.

Two kinds of rows go in:
- Rows that the design notes list in full (embedded texts, text styles, character ranges,
  worlds, the energy table, attribute order, appearance counts and choice maps, guild and team
  colours, default key bindings, time and name string ids, sealed-deck sizes, ...). They are read
  from the notes' markdown at generation time, never retyped here.
- Content rows that the notes only bound (skills, missions, effects, formulas, palettes, fonts,
  store rows, manifests, ...). They are made here by a fixed xorshift generator, one stream per
  table, honouring every count, range, special value and row that the notes state, so that the
  same notes always give the same sources.

The content ids of the local realm's store (Tools/Content/ids.tsv) are the one source of the
ids of the content the realm serves: the English string files, the font range files it writes and
the first manifest, which lists every file of the store so that the first patch fetches it all.

The written sources build without the notes; regenerate when the notes or the content ids change:
  Tools/ConstGen/MakeConstTables.py --notes <notes.md> [--notes <more.md>...] --root <repository>
"""
import argparse
import os
import re
import sys
import zlib

MASK = 0xFFFFFFFF
TEXTSTRS = 100298
SKILLS = 3436
EFFECTS = 2077
ATTRIBS = 51
TITLES = 48
MISSIONS = 877

HEADER = ('// Written by Tools/ConstGen/MakeConstTables.py; do not edit. The generator makes the same\n'
          '// rows from the same notes.\n')


# ---- Reading the notes -------------------------------------------------------------------------

class Notes:
    def __init__(self, texts):
        self.text = '\n'.join(texts)

    def section(self, title):
        """The text under the heading whose title starts with `title`, up to the next heading."""
        m = re.search(r'^# [^\n]*?: ' + re.escape(title) + r'[^\n]*\n', self.text, re.M)
        if not m:
            sys.exit('heading not found: ' + title)
        end = self.text.find('\n# ', m.end())
        return self.text[m.end():end if end >= 0 else len(self.text)]


def after(text, anchor, length=None):
    i = text.find(anchor)
    if i < 0:
        sys.exit('anchor not found: ' + anchor)
    rest = text[i + len(anchor):]
    return rest if length is None else rest[:length]


def table(text, header):
    """Rows (lists of cell texts) of the markdown table whose header line starts with `header`."""
    i = text.find(header)
    if i < 0:
        sys.exit('table not found: ' + header)
    lines = text[i:].split('\n')
    rows = []
    for line in lines[2:]:
        if not line.startswith('|'):
            break
        cells = [c.strip() for c in re.split(r'(?<!\\)\|', line.strip())[1:-1]]
        rows.append(cells)
    return rows


def ints(text):
    return [int(x, 0) for x in re.findall(r'-?0x[0-9A-Fa-f]+|-?\d+', text)]


def id_list(text):
    """A list such as "2040 to 2048, 31548" or "24968, 24970, ..., 24984 (step 2)"."""
    text = text.strip().rstrip('.')
    step = re.search(r'\(step', text)
    if not step:
        text = re.sub(r'\([^)]*\)', '', text).strip()
    step = re.search(r'\(step (\d+)\)', text)
    if step:
        nums = ints(text[:step.start()])
        return list(range(nums[0], nums[-1] + 1, int(step.group(1))))
    out = []
    for part in re.split(r',|\band\b', text):
        part = part.strip()
        if not part:
            continue
        m = re.fullmatch(r'(\d+) to (\d+)', part)
        if m:
            out += list(range(int(m.group(1)), int(m.group(2)) + 1))
        elif re.fullmatch(r'-?\d+', part):
            out.append(int(part))
        else:
            sys.exit('not a number list: ' + text)
    return out


def number_ranges(text):
    """"17-21" and "26-28, 45-50" style lists."""
    out = []
    for part in text.split(','):
        part = part.strip()
        m = re.fullmatch(r'(\d+)-(\d+)', part)
        if m:
            out += list(range(int(m.group(1)), int(m.group(2)) + 1))
        elif part:
            out.append(int(part))
    return out


def check(cond, what):
    if not cond:
        sys.exit('check failed: ' + what)


# ---- The content generator ---------------------------------------------------------------------

class Rng:
    """xorshift32 (13, 17, 5), one stream per table, seeded from the table's name."""

    def __init__(self, name):
        self.state = zlib.crc32(name.encode()) or 1

    def next(self):
        s = self.state
        s ^= (s << 13) & MASK
        s ^= s >> 17
        s ^= (s << 5) & MASK
        self.state = s
        return s

    def below(self, n):
        return self.next() % n

    def range(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def chance(self, percent):
        return self.below(100) < percent

    def pick(self, seq):
        return seq[self.below(len(seq))]

    def sample(self, seq, k):
        pool = list(seq)
        out = []
        for _ in range(k):
            out.append(pool.pop(self.below(len(pool))))
        return out

    def shuffle(self, seq):
        return self.sample(seq, len(seq))


def file_id(rng):
    return rng.range(1000, 400000)


def string_id(rng):
    return rng.range(1, TEXTSTRS - 1)


# ---- The content ids of the local realm ---------------------------------------------------------

class ContentIds:
    """Tools/Content/ids.tsv: name, base id, file id, kind and writer per row."""

    def __init__(self, path):
        self.rows = []
        for line in open(path, encoding='utf-8'):
            line = line.rstrip('\n')
            if not line or line.startswith('#') or line.startswith('name\t'):
                continue
            name, base, fid, kind, writer = line.split('\t')
            self.rows.append((name, int(base), int(fid), kind, writer))
        self.by_name = {r[0]: r for r in self.rows}
        check(len(self.by_name) == len(self.rows), 'content names unique')

    def base(self, name):
        """The base id of the named row, or None."""
        row = self.by_name.get(name)
        return row[1] if row else None

    def props(self):
        """Base ids of the store's carried props ("model.prop.<what>"), in the table's order."""
        return [r[1] for r in self.rows if r[0].startswith('model.prop.')]

    def stored_bases(self):
        """Base ids of the files the store holds that the client fetches through its manifest."""
        return sorted(r[1] for r in self.rows if r[4] != '-' and r[3] != 'depend')


# ---- Writing C++ -------------------------------------------------------------------------------

def c_str8(raw):
    """A C literal of 8-bit bytes."""
    out = ['"']
    prev_hex = False
    for b in raw:
        ch = chr(b)
        if ch in '"\\':
            out.append('\\' + ch)
            prev_hex = False
        elif ch == '\n':
            out.append('\\n')
            prev_hex = False
        elif 32 <= b < 127:
            if prev_hex and ch in '0123456789abcdefABCDEF':
                out.append('""')
            out.append(ch)
            prev_hex = False
        else:
            out.append('\\x%02X' % b)
            prev_hex = True
    out.append('"')
    return ''.join(out)


def c_str16(text):
    return 'u' + c_str8(text.encode('ascii'))


def c_float(v):
    s = repr(float(v))
    if 'e' not in s and '.' not in s:
        s += '.0'
    return s + 'f'


def archive_name(fid):
    if not fid:
        return '{{0, 0, 0, 0}}'
    first = (fid - 1) % 65280 + 256
    second = (fid - 1) // 65280 + 256
    return '{{%d, %d, 0, 0}}' % (first, second)


def join_rows(rows, per_line=1, indent='    '):
    lines = []
    for i in range(0, len(rows), per_line):
        lines.append(indent + ', '.join(str(r) for r in rows[i:i + per_line]) + ',')
    return '\n'.join(lines)


def brace(items):
    return '{' + ', '.join(str(i) for i in items) + '}'


class Source:
    def __init__(self, includes):
        self.parts = [HEADER]
        for inc in includes:
            self.parts.append('#include "%s"\n' % inc)
        self.parts.append('\n')

    def add(self, text):
        self.parts.append(text.rstrip('\n') + '\n\n')

    def array(self, decl, rows, per_line=1):
        self.add('%s = {\n%s\n};' % (decl, join_rows(rows, per_line)))

    def write(self, path):
        text = ''.join(self.parts).rstrip('\n') + '\n'
        old = open(path).read() if os.path.exists(path) else None
        if old != text:
            with open(path, 'w') as f:
                f.write(text)


# ---- Texts, fonts and styles -------------------------------------------------------------------

def gen_text(notes, out, content):
    sec = notes.section('Constant tables: conventions, texts, fonts and text styles')
    src = Source(['Vy/Const/ConstLocal.h'])

    # String files: slots 0 to 10 and 17 hold 99 names, 11 to 16 none.
    rng = Rng('textFiles')
    slots = []
    for slot in range(18):
        names = [archive_name(0 if 11 <= slot <= 16 else file_id(rng)) for _ in range(99)]
        for i in range(99):
            base = content.base('text.%d.%d' % (slot, i))
            if base:
                names[i] = archive_name(base)
        slots.append('{' + ', '.join(names) + '}')
    src.array('const ConstArchiveName g_constTextFileIds[CONST_TEXT_FILE_SLOTS][CONST_TEXT_FILES_PER_SLOT]', slots)

    # Embedded texts.
    texts = {}
    for ids, cell in table(sec, '| row | English text |'):
        quoted = [q.replace('\\\\', '\\') for q in re.findall(r'"((?:[^"\\]|\\.)*)"', cell)]
        if not quoted:
            text = None
        elif 'then the lines' in cell:
            check(len(quoted) == 4, 'row with lines')
            text = quoted[0] + '\n' + quoted[1] + '\n' + quoted[2] + '\n\n' + quoted[3]
        else:
            text = '\n\n'.join(quoted)
        for row in ints(ids):
            texts[row] = text
    check(sorted(texts) == list(range(72)), 'embedded text rows')
    # The two web addresses are ours to choose.
    texts[38] = texts[38] or 'https://www.orrendel.example/'
    texts[39] = texts[39] or 'https://support.orrendel.example/'
    rows = []
    for row in range(72):
        lit = c_str8(texts[row].encode('cp1252'))
        rows.append('{%d, {%s}}' % (row, ', '.join([lit] * 11)))
    src.array('const ConstTxtEmbRow g_constTxtEmb[TEXTEMBS]', rows)

    # Fonts: every selector combination once, sorted.
    firsts = ints(after(sec, 'first selector | 32-bit | one of', 20))[:5]
    check(firsts == [0, 1, 6, 7, 8], 'font selectors')
    rng = Rng('fonts')
    flagged = set(rng.sample(range(200), 5))
    offset_rows = set(rng.sample(range(200), 8))
    metric1 = [rng.range(12, 147) for _ in range(200)]
    metric2 = [rng.range(12, 116) for _ in range(200)]
    metric1[rng.below(200)], metric1[rng.below(200)] = 12, 147
    metric2[rng.below(200)], metric2[rng.below(200)] = 12, 116
    # The draws above stay, so that the rest of the stream (the font files) is unchanged, but the
    # metrics are not drawn: text set in a cell of any size would not fit the interface's forms.
    # Metric 2 is the cell height, a type scale: each face (third selector) a size of its own at
    # size step 0 (body 15, emphasis 15, small 13, header 19 and 16, then 22, 26 and 32), each
    # size step a quarter of it larger (the steps follow the display's scale), the CJK font sets
    # 2 pixels taller at step 0. Metric 1, the widest glyph, is the cell height: no glyph of the
    # drawn sets is wider than tall.
    face_heights = [15, 15, 13, 19, 16, 22, 26, 32]
    for row in range(200):
        base = face_heights[row % 8] + (2 if firsts[row // 40] else 0)
        metric2[row] = base * (4 + row // 8 % 5) // 4
        metric1[row] = metric2[row]
    names = []
    rows = []
    for row in range(200):
        first = firsts[row // 40]
        second = row // 8 % 5
        third = row % 8
        files = []
        for r in range(13):
            fid = file_id(rng) if rng.chance(60) else 0
            fid = content.base('font.%d.%d' % (row, r)) or fid
            if fid:
                files.append('&s_fontFile[%d]' % len(names))
                names.append(archive_name(fid))
            else:
                files.append('nullptr')
        rows.append('{%d, %d, %d, %d, %d, %d, %d, {%s}}' % (
            first, second, third, 1 if row in flagged else 0, metric1[row], metric2[row],
            -1 if row in offset_rows else 0, ', '.join(files)))
    src.array('static const ConstArchiveName s_fontFile[%d]' % len(names), names, 8)
    src.array('const ConstFontRow g_constFont[CONST_FONTS]', rows)
    src.array('const uint32_t g_constFontFirstSelectors[5]', firsts, 5)

    ranges = re.findall(r'(0x[0-9A-F]+)-(0x[0-9A-F]+)', after(sec, 'character codes, in this order:', 400))
    check(len(ranges) == 13, 'character ranges')
    src.array('const ConstFontRange g_constFontRanges[CONST_FONT_RANGES]',
              ['{%s, %s}' % r for r in ranges], 4)

    rows = []
    for cells in table(sec, '| row | font | flags | red, green, blue | name |'):
        row, font, flags = int(cells[0]), int(cells[1]), int(cells[2])
        rgb = ints(cells[3])
        name = re.findall(r'"([^"]*)"', cells[4])
        rows.append('{%d, %d, %d, %d, %d, %d, %s}' % (row, font, flags, rgb[0], rgb[1], rgb[2],
                                                      c_str16(name[0] if name else '')))
    check(len(rows) == 15, 'text styles')
    src.array('const ConstTextStyleRow g_constTextStyle[CONST_TEXT_STYLES]', rows)
    src.write(os.path.join(out, 'ConstTextData.cpp'))


# ---- Missions and worlds -----------------------------------------------------------------------

def gen_mission(notes, out, deck_missions):
    sec = notes.section('Missions, worlds and world-map tiles')
    src = Source(['Vy/Const/ConstLocal.h'])

    chapters = []
    for cells in table(sec, '| chapter | missions | worlds |'):
        chapters.append((int(cells[0]), ints(cells[1]), ints(cells[2])))
    check(len(chapters) == 6, 'chapter rows')

    world_counts = ints(after(sec, '`s_worldMissions`', 200).split('(')[1].split(')')[0])
    check(len(world_counts) == 6 and sum(world_counts) == MISSIONS - 1, 'world mission counts')

    worlds = []
    for cells in table(sec, '| world | group | chunk | parchment | satellite | offset | size |'):
        w, g = int(cells[0]), int(cells[1])
        ch, pa, sa, off, size = (ints(c) for c in cells[2:7])
        worlds.append([g, ch[0], ch[1], pa[0], pa[1], 512, sa[0], sa[1], off[0], off[1], size[0], size[1]])
    check(len(worlds) == 9, 'world rows')

    # Which chapters each world belongs to.
    world_chapters = {w: [c for c, _, ws in chapters if w in ws] for w in range(6)}
    ports = {c: m[0] for c, m, _ in chapters if m[0] != MISSIONS}

    rng = Rng('missions')
    ids = list(range(MISSIONS))
    world_of = {}
    # The ports of the chapters lie in distinct worlds of their chapter.
    port_world = {}
    used = set()
    for c, m in sorted(ports.items()):
        w = next(w for w in [ws for cc, _, ws in chapters if cc == c][0] if w not in used)
        port_world[m] = w
        used.add(w)
    none_row = 877 - 1 - 30  # one map lies on no world
    free = [i for i in ids if i not in port_world and i != none_row]
    free = rng.shuffle(free)
    need = list(world_counts)
    for m, w in port_world.items():
        world_of[m] = w
        need[w] -= 1
    pos = 0
    for w in range(6):
        for _ in range(need[w]):
            world_of[free[pos]] = w
            pos += 1
    world_of[none_row] = 9
    check(pos == len(free), 'every map placed')

    pvp_rows = set()
    rows = []
    image_rows = set(rng.sample([i for i in ids if i not in port_world], 157))
    observe_rows = rng.sample([i for i in ids if i not in port_world], 11)
    world2 = [i for i in ids if world_of[i] == 2]
    faction_rows = set(rng.sample(world2, 14))
    key_rows = rng.sample([i for i in world2 if i not in faction_rows], 18)
    challenge_other = set(rng.sample(ids, 17))
    adjust_row = rng.pick([i for i in ids if i not in port_world])
    successor_rows = set(rng.sample([i for i in ids if i not in port_world and i not in deck_missions], 12))
    for i in ids:
        w = world_of[i]
        chapter = rng.pick(world_chapters[w]) if w < 6 else 0
        for c, m in ports.items():
            if m == i:
                chapter = c
        map_type = rng.range(0, 21)
        flags = 0
        for bit in (0x20, 0x100, 0x400, 0x10000000, 0x1, 0x8, 0x200000):
            if rng.chance(20):
                flags |= bit
        if i in port_world:
            flags |= 0x10000
        if i in image_rows and rng.chance(40):
            flags |= 0x40000
        if i in successor_rows:
            flags |= 0x8000000
        party_size = rng.range(1, 12)
        party_min = rng.range(1, min(8, party_size))
        player_max = rng.range(1, party_size)
        if i == adjust_row:
            party_size = max(party_size, 6)
        level_min = 20 if rng.chance(30) else 1
        level_max = 20 if level_min == 20 else rng.pick([10, 15, 20])
        if w < 6:
            wd = worlds[w]
            icon = [0, 0] if rng.chance(10) else [rng.range(1, wd[10] - 1), rng.range(1, wd[11] - 1)]
            x0, y0 = rng.range(0, wd[10] // 2), rng.range(0, wd[11] // 2)
            outpost = [x0, y0, x0 + rng.range(64, wd[10] // 2), y0 + rng.range(64, wd[11] // 2)]
            x0, y0 = rng.range(0, wd[10] // 2), rng.range(0, wd[11] // 2)
            game = [x0, y0, x0 + rng.range(64, wd[10] // 2), y0 + rng.range(64, wd[11] // 2)]
            if icon != [0, 0]:
                # A location's pin stands in the middle of its mission's area, so the world map's
                # tag is where the player's explored ground and arrow are. (The random draw above
                # is kept so every later row stays as it was.)
                icon = [(game[0] + game[2]) // 2, (game[1] + game[3]) // 2]
        else:
            icon, outpost, game = [0, 0], [0, 0, 0, 0], [0, 0, 0, 0]
        rows.append(dict(
            chapter=chapter, world=w, region=rng.range(0, 27), mapType=map_type, flags=flags,
            imageFileId=0 if rng.chance(15) else file_id(rng), partyMin=party_min,
            partySize=party_size, partySizeAdjust=4 if i == adjust_row else 1,
            playerMax=player_max,
            locationKey=key_rows.index(i) + 1 if i in key_rows else 0,
            faction=rng.range(0, 1) if i in faction_rows else 4,
            levelMin=level_min, levelMax=level_max,
            challenge=rng.range(1, 1451) if i in challenge_other else 1452,
            successor=MISSIONS, icon=icon, outpost=outpost, game=game,
            mapImageFileId=file_id(rng) if i in image_rows else 0,
            observeIndex=observe_rows.index(i) + 1 if i in observe_rows else 0,
            name=string_id(rng), description=string_id(rng)))
    for i in sorted(successor_rows):
        rows[i]['successor'] = rng.pick([j for j in ids if j not in successor_rows and j != i])
    lines = []
    for r in rows:
        lines.append('{%d, %d, %d, %d, 0x%X, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, {%s}, {%s}, %d, %d, %d, %d}' % (
            r['chapter'], r['world'], r['region'], r['mapType'], r['flags'], r['imageFileId'],
            r['partyMin'], r['partySize'], r['partySizeAdjust'], r['playerMax'], r['locationKey'],
            r['faction'], r['levelMin'], r['levelMax'], r['challenge'], r['successor'],
            r['icon'][0], r['icon'][1], ', '.join(map(str, r['outpost'])),
            ', '.join(map(str, r['game'])), r['mapImageFileId'], r['observeIndex'], r['name'],
            r['description']))
    src.array('const ConstMissionClientData g_constMission[MISSIONS]', lines)

    for c, m, ws in chapters:
        src.add('static const uint32_t s_chapterWorlds%d[] = %s;' % (c, brace(ws)))
    src.array('const ConstMissionChapterData g_constMissionChapter[CONST_MISSION_CHAPTER_ROWS]',
              ['{%s, %d, s_chapterWorlds%d}' % (brace(m), len(ws), c) for c, m, ws in chapters])

    for w in range(6):
        src.array('static const uint32_t s_worldMissions%d[%d]' % (w, world_counts[w]),
                  [i for i in ids if world_of[i] == w], 16)
    src.array('const ConstIdList g_constWorldMissions[CONST_WORLDS_WITH_MISSIONS]',
              ['{%d, s_worldMissions%d}' % (world_counts[w], w) for w in range(6)])
    src.array('const ConstWorldData g_constWorld[WORLDS]', [brace(w) for w in worlds])

    rng = Rng('worldTiles')
    lists = []
    for w in range(7):
        kinds = []
        for k, (cx, cy) in enumerate([(worlds[w][1], worlds[w][2]), (worlds[w][3], worlds[w][4]),
                                      (worlds[w][6], worlds[w][7])]):
            names = [archive_name(0 if rng.chance(8) else file_id(rng)) for _ in range(cx * cy)]
            src.array('static const ConstArchiveName s_tiles%d_%d[%d]' % (w, k, cx * cy), names, 8)
            kinds.append('{%d, s_tiles%d_%d}' % (cx * cy, w, k))
        lists.append('{' + ', '.join(kinds) + '}')
    src.array('const ConstNameList g_constWorldTiles[CONST_WORLDS_WITH_TILES][3]', lists)

    icon = after(sec, 'Observable game icon (`observeIndex`):', 200)
    m = re.search(r'type (\d+) gives icon (\d+), type (\d+) icon (\d+), mission (\d+) icon (\d+)', icon)
    v = [int(x) for x in m.groups()]
    src.add('const uint32_t g_constObserveIconTypes[2][2] = {{%d, %d}, {%d, %d}};' % tuple(v[:4]))
    src.add('const uint32_t g_constObserveIconMission[2] = {%d, %d};' % tuple(v[4:]))
    src.write(os.path.join(out, 'ConstMissionData.cpp'))
    return rows


# ---- Characters: attributes first, skills need them ---------------------------------------------

def parse_attribs(notes):
    sec = notes.section('Professions, attributes, appearance, heroes, titles and costumes')
    prof_of = {}
    text = after(sec, 'Professions 1:', 400).split('.')[0]
    text = '1:' + text
    for part in text.split(';'):
        p, lst = part.split(':')
        for a in number_ranges(lst):
            prof_of[a] = int(p)
    check(sorted(prof_of) == list(range(ATTRIBS)), 'attribute professions')
    primary = set(ints(after(sec, "primary attribute: attributes", 80).split(')')[0]))
    order_text = after(sec, 'visited in this order:', 600).split('\n')[0].rstrip('.')
    order = []
    for part in order_text.split(';'):
        p, lst = part.split(':')
        order += [(int(p), a) for a in ints(lst)]
    check(sorted(a for _, a in order) == list(range(ATTRIBS)), 'attribute order')
    for p, a in order:
        check(prof_of[a] == p, 'attribute order profession')
    check([p for p, _ in order] == sorted(p for p, _ in order), 'attribute order sorted')
    return prof_of, primary, [a for _, a in order]


# ---- Skills and effects ------------------------------------------------------------------------

def gen_skill(notes, out, prof_of, deck):
    sec = notes.section('Skills, energy costs and effects')
    src = Source(['Vy/Const/ConstLocal.h'])
    energy = ints(after(sec, 'indexed by the `energy` field):', 120).split('.')[0])
    check(len(energy) == 19, 'energy table')
    keeps = ints(after(sec, '1 for types', 40).split(',  else')[0].split('else')[0])
    check(keeps == [3, 15, 16, 20], 'movement types')

    attribs_of = {p: [a for a, q in prof_of.items() if q == p] for p in range(1, 11)}
    # Professions of the rows: the fixed deck entries and the common skills keep theirs.
    rng = Rng('skills')
    prof = [rng.range(0, 10) if rng.chance(90) else 0 for _ in range(SKILLS)]
    prof[0] = 0
    prof[2] = 0
    for p, fixed, *_ in deck:
        for f in fixed:
            prof[f] = p
    elite = [False] * SKILLS
    category = [0] * SKILLS
    for i in range(1, SKILLS):
        category[i] = 1 if rng.chance(75) else rng.pick([0, 2, 3])
        elite[i] = prof[i] != 0 and rng.chance(22)
    for p, fixed, *_ in deck:
        for f in fixed:
            elite[f] = False
            category[f] = 1
    category[2] = 1

    rows = []
    for i in range(SKILLS):
        if i == 0:
            rows.append('{0, 0, 0, 0, 0, 0, 0, %d, %d, %d, 0, 0, 0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0, 0, 0, 0, 0, 0, 0, {0, %d, %d, %d, %d, %d}, 0, 0, 0, %d, %d, %d}' % (
                ATTRIBS, TITLES, SKILLS, EFFECTS, EFFECTS, EFFECTS, EFFECTS, EFFECTS, TEXTSTRS,
                TEXTSTRS, TEXTSTRS))
            continue
        p = prof[i]
        flags = 0
        if elite[i]:
            flags |= 0x4
        if rng.chance(8):
            flags |= 0x1
        r = rng.below(10)
        if r == 0:
            flags |= 0x2
        elif r == 1:
            flags |= 0x8
        for bit, pct in ((0x10, 4), (0x100, 10), (0x80000, 6), (0x800000, 5), (0x2000000, 4)):
            if rng.chance(pct):
                flags |= bit
        counterpart = SKILLS
        if rng.chance(4):
            flags |= 0x400000
            counterpart = rng.range(1, SKILLS - 1)
        attribute = rng.pick(attribs_of[p]) if p and rng.chance(85) else ATTRIBS
        title = TITLES
        if rng.chance(6):
            title = rng.pick([5, 6, rng.range(0, TITLES - 1)])
        stype = rng.range(1, 29)
        weapon = rng.pick([0, 0, 0, 1, 2, 8, 16, 32, 64, 70, 128, 185, 255])
        recharge = rng.pick([0, 0x7FFFFFFF, rng.range(1, 60), rng.range(1, 60)])
        duration0 = 0x20000 if rng.chance(3) else rng.range(0, 30)
        scale0 = rng.range(-30, 100)
        scale15 = rng.range(-30, 150)
        bonus0 = rng.range(0, 50)
        bonus15 = rng.range(0, 80)
        effects = [rng.pick([0, EFFECTS, rng.range(1, EFFECTS - 1)])]
        effects += [rng.range(0, EFFECTS - 1) if rng.chance(25) else EFFECTS for _ in range(5)]
        rows.append('{%d, %d, %d, 0x%X, 0x%X, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %s, %d, %d, %d, %d, %d, %d, %d, %d, %d, {%s}, %d, %d, %d, %d, %d, %d}' % (
            i, rng.range(0, 5), stype, flags, rng.pick([0, 0, 0, 1, 2, 4, 8, 16]), weapon, p,
            attribute, title, counterpart, rng.range(0, 3), rng.range(0, 19), rng.range(0, 3),
            category[i], rng.range(0, 10) if flags & 1 else 0, rng.range(0, 18),
            rng.pick([0, 0, 0, 5, 10, 15]), rng.pick([0, 0, 0, 25, 100, 175, 250]),
            c_float(rng.pick([0.0, 0.25, 0.5, 0.75, 1.0, 1.5, 2.0, 3.0])), duration0,
            rng.range(0, 60), recharge, rng.range(0, 300) if stype == 14 else 0,
            rng.range(0, 300) if stype == 14 else 0, scale0, scale15, bonus0, bonus15,
            ', '.join(map(str, effects)), file_id(rng), file_id(rng) if rng.chance(60) else 0,
            file_id(rng) if rng.chance(10) else 0, string_id(rng), string_id(rng),
            string_id(rng)))
    src.array('const ConstSkillData g_constSkill[SKILLS]', rows)
    src.array('const int32_t g_constEnergy[CONST_SKILL_ENERGY_ENTRIES]', energy, 19)
    src.array('const uint32_t g_constSkillKeepsMovementTypes[4]', keeps, 4)

    rng = Rng('effects')
    regional = set(rng.sample(range(1, EFFECTS), 6))
    rows = ['{%d, %d, %d, 0x64000000}' % (i, 0 if rng.chance(5) else file_id(rng),
                                          file_id(rng) if i in regional else 0)
            for i in range(EFFECTS)]
    src.array('const ConstEffectData g_constEffect[EFFECTS]', rows, 4)
    src.write(os.path.join(out, 'ConstSkillData.cpp'))
    return prof, elite, category


# ---- Items -------------------------------------------------------------------------------------

def gen_item(notes, out, prof_of):
    sec = notes.section('Item tables: formulas, attributes, books, colours')
    src = Source(['Vy/Const/ConstLocal.h'])
    rng = Rng('formulas')
    comps = []
    rows = []
    for i in range(1498):
        n = rng.range(1, 4)
        first = len(comps)
        for _ in range(n):
            comps.append('{%d, %d, {%s, %s}}' % (rng.range(0, 40), rng.range(1, 250),
                                                 c_float(rng.range(0, 100) / 4), c_float(rng.range(0, 100) / 4)))
        value = rng.pick([3.0, 100000.0, float(rng.range(3, 100000))])
        rows.append('{%s, %d, %d, %d, &s_component[%d]}' % (
            c_float(value), rng.pick([1, 15000, rng.range(1, 15000)]), rng.pick([0, 0, 1, 15]), n, first))
    src.array('static const ConstItemComponent s_component[%d]' % len(comps), comps, 4)
    src.array('const ConstItemFormula g_constItemFormula[ITEM_FORMULAS]', rows, 2)

    rng = Rng('itemTexts')
    src.array('const uint32_t g_constItemAttributeName[ITEM_ATTRIBUTES]',
              [TEXTSTRS if rng.chance(10) else string_id(rng) for _ in range(559)], 10)
    src.array('const uint32_t g_constItemDescription[ITEM_DESCRIPTIONS]',
              [string_id(rng) for _ in range(356)], 10)

    rng = Rng('books')
    no_pages = set(rng.sample(range(33), 5))
    rows = []
    for i in range(33):
        if i in no_pages:
            rows.append('{%d, %d, %d, %d, %d, nullptr, nullptr}' % (
                33 if i >= 28 else i, rng.range(0, 4), rng.range(0, 3), TEXTSTRS, 0))
            continue
        n = rng.range(1, 12)
        pages = [0 if rng.chance(10) else file_id(rng) for _ in range(n)]
        src.add('static const uint32_t s_bookPages%d[%d] = %s;' % (i, n, brace(pages)))
        rows.append('{%d, %d, %d, %d, %d, s_bookPages%d, s_bookPages%d + %d}' % (
            33 if i >= 28 else i, rng.range(0, 4), rng.range(0, 3),
            string_id(rng) if rng.chance(15) else TEXTSTRS, file_id(rng) if rng.chance(15) else 0,
            i, i, n))
    src.array('const ConstItemBook g_constItemBook[ITEM_BOOKS]', rows)

    text = after(sec, 'Rows 0 to 11 have bit 0; rows', 60)
    no_bag = set(ints(text.split('have bit 1')[0]))
    check(no_bag == {7, 28, 38, 39, 40}, 'element rows')
    rng = Rng('elements')
    slots = rng.shuffle(range(38))
    rows = []
    for i in range(41):
        flags = (1 if i <= 11 else 0) | (2 if i in no_bag else 0)
        rows.append('{%d, %d, %d}' % (string_id(rng), flags, 41 if i in no_bag else slots.pop()))
    src.array('const ConstItemElement g_constItemElement[ITEM_ELEMENTS]', rows, 4)

    names = id_list(after(sec, 'each with a name string id (', 60).split(')')[0])
    check(len(names) == 14, 'dye colour names')
    src.array('const uint32_t g_constItemColorName[ITEM_COLORS]', names, 14)
    rng = Rng('materialColors')
    rows = []
    for m in range(50):
        entries = ['{{%d, %d, %d, %d, %d}}' % (rng.range(100, 156), rng.range(40, 90), rng.range(0, 255),
                                               rng.range(20, 90), rng.range(90, 160)) for _ in range(14)]
        rows.append('{' + ', '.join(entries) + '}')
    src.array('const ConstDyeEntry g_constItemMaterialColor[ITEM_MATERIALS][ITEM_COLORS]', rows)

    rng = Rng('starters')
    chap_of_prof = [0, 1, 1, 1, 1, 1, 1, 2, 2, 3, 3]
    rows = []
    for c in range(1, 6):
        types = []
        for t in range(6):
            profs = []
            for p in range(11):
                has = p != 0 and c >= chap_of_prof[p] and rng.chance(85)
                profs.append('{%d, %d}' % ((rng.range(1, 60000), rng.range(0, 0xFFFF)) if has else (0, 0)))
            types.append('{' + ', '.join(profs) + '}')
        rows.append('{' + ', '.join(types) + '}')
    src.array('const ConstItemStarterRow g_constItemStarter[MISSION_CHAPTER_COUNT][ITEM_STARTER_TYPES][CHAR_PROFESSIONS]', rows)

    attribs_of = {p: [a for a, q in prof_of.items() if q == p] for p in range(1, 12)}
    rng = Rng('pvpItems')
    rows = ['{0, %d, 0, 0, 0, 0, 0, 0, nullptr}' % TEXTSTRS]
    for i in range(1, 340):
        p = rng.range(1, 11)
        codes = []
        if p != 11 and rng.chance(70):
            codes.append((633 << 20) | (rng.pick(attribs_of[p]) << 8) | rng.range(7, 13))
        while len(codes) < rng.range(0, 6):
            codes.append((rng.range(1, 700) << 20) | rng.range(0, 0x3FFFF) & ~(1 << 18) & 0x3FFFF)
        codes = [c & 0x3FFFFFFF for c in codes][:6]
        flags = rng.pick([0x10001106, 0x10000100, 0x1100, 0x10001004, 0x1006, 0x10])
        fid = file_id(rng) if (flags & 4) or rng.chance(80) else 0
        if codes:
            src.add('static const uint32_t s_pvpItemCodes%d[%d] = %s;' % (i, len(codes), brace(hex(c) for c in codes)))
        rows.append('{%d, %d, %d, %d, %d, %d, 0x%X, %d, %s}' % (
            fid, string_id(rng), rng.range(2, 46), rng.range(0, 33), p, rng.pick([0, 2, 3]), flags,
            len(codes), 's_pvpItemCodes%d' % i if codes else 'nullptr'))
    src.array('const ConstItemPvpItem g_constItemPvpItem[ITEM_PVP_ITEM_COUNT]', rows)

    rng = Rng('pvpUnlocks')
    unlock_ids = [1000, 90001] + rng.sample(range(1001, 90001), 387)
    unlock_ids = rng.shuffle(unlock_ids)
    unlisted = set(rng.sample(range(1, 390), 3))
    rows = ['{0, %d, 0, 0, 0, 0, 0, 0, 0, nullptr}' % TEXTSTRS]
    for i in range(1, 390):
        n = rng.pick([0, 3, 5])
        codes = [((rng.range(1, 700) << 20) | rng.range(0, 0x3FFFF)) & 0x3FFBFFFF for _ in range(n)]
        if codes:
            src.add('static const uint32_t s_pvpUnlockCodes%d[%d] = %s;' % (i, n, brace(hex(c) for c in codes)))
        rows.append('{%d, %d, %d, %d, 0x%X, %d, %d, %d, %d, %s}' % (
            file_id(rng), string_id(rng), rng.range(0, 46), rng.pick([0, 2, 3]),
            rng.pick([0x1010200, 0x1010000, 0x10200, 0x1000200]),
            1 if i in unlisted else rng.pick([0, 2]), rng.range(1, 11), unlock_ids[i - 1], n,
            's_pvpUnlockCodes%d' % i if codes else 'nullptr'))
    src.array('const ConstItemPvpUnlock g_constItemPvpUnlock[ITEM_PVP_UNLOCK_COUNT]', rows)
    src.write(os.path.join(out, 'ConstItemData.cpp'))


# ---- Character tables --------------------------------------------------------------------------

def parse_counts(cell, profs):
    """One sex's numbers of the appearance-count table for the given professions."""
    cell = re.sub(r'\([^)]*\)', '', cell).strip()
    m = re.fullmatch(r'(\d+) for 1 to 6, 9, 10', cell)
    if m:
        return [int(m.group(1))] * 8
    out = []
    for part in cell.split(','):
        part = part.strip()
        m = re.fullmatch(r'(\d+) for (\d+) to (\d+)', part)
        if m:
            out += [int(m.group(1))] * (int(m.group(3)) - int(m.group(2)) + 1)
        elif part == '-':
            out.append(0)
        elif part:
            out.append(int(part))
    return out[:len(profs)] if len(out) > len(profs) and all(v == 0 for v in out[len(profs):]) else out


def parse_picked(text, length):
    """(picked entries, {entry: choice}) of a choice-map cell."""
    mapping = {}
    m = re.search(r'\(([^)]*)\)', text)
    if m:
        for a, b in re.findall(r'(\d+)->(\d+)', m.group(1)):
            mapping[int(a)] = int(b)
        text = text[:m.start()]
    text = text.strip()
    if text == 'all':
        picked = list(range(length))
    elif text == 'none':
        picked = []
    else:
        picked = id_list(text)
    check(sorted(set(picked) | set(mapping)) == list(range(length)), 'choice map covers its list: ' + text)
    return picked, mapping


def gen_char(notes, out, prof_of, primary, order):
    sec = notes.section('Professions, attributes, appearance, heroes, titles and costumes')
    src = Source(['Vy/Const/ConstLocal.h'])

    def list_after(anchor, count):
        text = after(sec, anchor, 200)
        text = re.split(r';|\.\s', text)[0]
        vals = id_list(text)
        check(len(vals) == count, anchor)
        return vals

    src.array('const uint32_t g_constProfessionName[CHAR_PROFESSIONS]', list_after('names `s_charProfession`', 11), 11)
    src.array('const uint32_t g_constProfessionAbbrev[CHAR_PROFESSIONS]', list_after('abbreviations `s_charProfessionAbbrev`', 11), 11)
    src.array('const uint32_t g_constProfessionName2[CHAR_PROFESSIONS]', list_after('a second name table', 11), 11)
    chap = after(sec, '`s_profChapter`', 200)
    pc = [0] * 11
    for v, a, b in re.findall(r'(\d+) for (\d+)(?: to| and) (\d+)', chap):
        for p in range(int(a), int(b) + 1):
            pc[p] = int(v)
    check(pc == [0] * 7 + [2, 2, 3, 3], 'profession chapters')
    src.array('const uint32_t g_constProfessionChapter[CHAR_PROFESSIONS]', pc, 11)

    names = {}
    for cells in table(sec, '| table | count | string ids |'):
        key = re.search(r'`(\w+)`', cells[0])
        key = key.group(1) if key else cells[0]
        ids = id_list(cells[2])
        names[key] = ids
    check(len(names['s_charCondition']) == 9, 'conditions')
    src.array('const uint32_t g_constCondition[CHAR_CONDITIONS]', names['s_charCondition'], 9)
    src.array('const uint32_t g_constDamage[CHAR_DAMAGE_TYPES]', names['s_charDamage'], 14)
    src.array('const uint32_t g_constDamage2[CHAR_DAMAGE_TYPES]', names['damage types, second form'], 14)
    src.array('const uint32_t g_constFaction[CHAR_FACTIONS]', names['s_charFaction'], 4)
    src.array('const uint32_t g_constKind[CHAR_KINDS]', names['s_charKind'], 12)
    src.array('const uint32_t g_constKindSlaying[CHAR_KINDS]', names['s_charKindSlaying'], 12)
    src.array('const uint32_t g_constMissionMedal[4]', [TEXTSTRS] + names['s_charMissionMedal'], 4)

    # Appearance counts [property][chapter][sex][profession].
    counts = [[[[0] * 11 for _ in range(2)] for _ in range(3)] for _ in range(8)]
    profs_of_chapter = {0: list(range(1, 7)), 1: list(range(1, 9)), 2: [1, 2, 3, 4, 5, 6, 9, 10]}
    for cells in table(sec, '| property, chapter | sex | professions 1 to 10 |'):
        prop, chapter = ints(cells[0])
        profs = profs_of_chapter[chapter]
        halves = cells[2].split(' / ')
        for sex in range(2):
            vals = parse_counts(halves[sex if len(halves) == 2 else 0], profs)
            if chapter == 0 and len(vals) == 10:
                vals = vals[:6]
            check(len(vals) == len(profs), 'appearance counts %s' % cells)
            for p, v in zip(profs, vals):
                counts[prop][chapter][sex][p] = v
    rows = []
    for prop in range(8):
        rows.append('{' + ', '.join('{' + ', '.join(brace(counts[prop][c][s]) for s in range(2)) + '}'
                                    for c in range(3)) + '}')
    src.array('const uint8_t g_constAppearanceCount[CHAR_APPEARANCES][CHAR_CREATION_CHAPTERS][CHAR_APPEARANCE_SEXES][CHAR_PROFESSIONS]', rows)

    # Choice maps: [property index][profession][sex][chapter][entry] = creation choice.
    props = [1, 2, 7]
    picks = {}
    for cells in table(sec, '| property | profession (sex) | chapter 1 picked'):
        pi = {'hair': 0, 'property 2': 1, 'skin': 2}[cells[0]]
        m = re.fullmatch(r'([\d, ]+)(?: \(sex (\d)\))?', cells[1])
        sexes = [int(m.group(2))] if m.group(2) else [0, 1]
        for p in ints(m.group(1)):
            for sex in sexes:
                picks[(pi, p, sex)] = (cells[2], cells[3])
    totals_text = after(sec, 'the number of creation choices:', 400).split('|')[0]
    hair_t = ints(after(totals_text, 'hair colour', 100).split(';')[0])
    second_t = after(totals_text, 'property 2 by sex', 200).split(';')[0].split('/')
    skin_t = ints(after(totals_text, 'skin colour', 100).split('(')[0])
    listed_totals = {0: [hair_t, hair_t], 1: [ints(second_t[0]), ints(second_t[1])], 2: [skin_t, skin_t]}
    table_rows = []
    total_rows = []
    for pi, prop in enumerate(props):
        per_prof = []
        per_total = []
        for p in range(11):
            per_sex = []
            sex_totals = []
            for sex in range(2):
                c0, c1, c2 = (counts[prop][c][sex][p] for c in range(3))
                choice_of = [list(range(c0)) + [0] * (32 - c0), [0] * 32, [0] * 32]
                nxt = c0
                chapter_picks = picks.get((pi, p, sex), ('all', 'all'))
                for chapter, length, cell in ((1, c1, chapter_picks[0]), (2, c2, chapter_picks[1])):
                    picked, mapping = parse_picked(cell, length)
                    for e in range(length):
                        if e in picked:
                            choice_of[chapter][e] = nxt
                            nxt += 1
                        else:
                            choice_of[chapter][e] = mapping[e]
                if p:
                    check(nxt == listed_totals[pi][sex][p - 1],
                          'choice total of property %d profession %d sex %d: %d' % (prop, p, sex, nxt))
                per_sex.append('{' + ', '.join(brace(c) for c in choice_of) + '}')
                sex_totals.append(nxt)
            per_prof.append('{' + ', '.join(per_sex) + '}')
            per_total.append(brace(sex_totals))
        table_rows.append('{' + ',\n     '.join(per_prof) + '}')
        total_rows.append('{' + ', '.join(per_total) + '}')
    src.array('const uint8_t g_constChoiceFromChapter[CONST_CHOICE_PROPERTIES][CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES][CHAR_CREATION_CHAPTERS][CONST_CHOICE_LIST_MAX]', table_rows)
    src.array('const uint8_t g_constChoiceTotal[CONST_CHOICE_PROPERTIES][CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES]', total_rows)

    weekly = after(sec, '`ConstCharGetWeeklyA`, `ConstCharGetWeeklyB`', 400)
    a = ints(re.search(r'A = \(([^)]*)\)', weekly).group(1))
    b = ints(re.search(r'B = \(([^)]*)\)', weekly).group(1))
    check(len(a) == 9 and len(b) == 6, 'weekly rotations')
    src.array('const uint32_t g_constWeeklyA[9]', a, 9)
    src.array('const uint32_t g_constWeeklyB[6]', b, 6)

    rng = Rng('attribs')
    rows = ['{%d, %d, %d, %d, %d}' % (prof_of[i], i, string_id(rng), string_id(rng), 1 if i in primary else 0)
            for i in range(ATTRIBS)]
    src.array('const ConstAttribRow g_constAttrib[CHAR_ATTRIBS]', rows, 4)
    src.array('const uint8_t g_constAttribOrder[CHAR_ATTRIBS]', order, 17)

    hero = after(sec, 'Heroes (`s_heroClientData`, 38 rows)', 400)
    costs = ints(re.search(r'cost \(([^;]*);', hero).group(1))
    hero_file = ints(re.search(r'a file id \((\d+)', hero).group(1))[0]
    rng = Rng('heroes')
    rows = ['{0, 0, %d, %d, %d, %d}' % (hero_file, TEXTSTRS, TEXTSTRS, TEXTSTRS)]
    for i in range(1, 38):
        rows.append('{%d, %d, %d, %d, %d, %d}' % (i, costs[i % len(costs)] if i < 5 else rng.pick(costs),
                                                  hero_file, string_id(rng), string_id(rng), string_id(rng)))
    src.array('const ConstHeroClientData g_constHero[CHAR_HEROES]', rows, 2)
    rng = Rng('titles')
    src.array('const ConstTitleClientData g_constTitle[CHAR_TITLES]',
              ['{%d, %d}' % (i, string_id(rng)) for i in range(TITLES)], 6)

    rng = Rng('costumes')
    keys = rng.sample(range(0x1000, 0xFFFF), 23 * 40 + 59 * 10)
    rows = []
    for s in range(23):
        parts = ['{' + ', '.join(str(keys.pop()) for _ in range(4)) + '}' for _ in range(10)]
        rows.append('{{%s}, %d}' % (', '.join(parts), 44 if s < 21 else 0))
    src.array('const ConstCostumeBody g_constCostumeBody[COSTUME_BODY_COUNT]', rows)
    special = rng.sample(range(59), 3)
    rows = ['{{%s}, %d}' % (', '.join(str(keys.pop()) for _ in range(10)),
                            41 + special.index(s) if s in special else 44) for s in range(59)]
    src.array('const ConstCostumeHat g_constCostumeHat[COSTUME_HAT_COUNT]', rows)
    src.write(os.path.join(out, 'ConstCharData.cpp'))


# Countries by English name (content of the checkout form): the first run, the second run. The six
# codes that stand twice are in both.
COUNTRIES_FIRST = ('AF AL DZ AD AR AM  AU AT AZ BS BH BD BB BY BE BZ  BO BR BG CA  CL CN CO '
                   'CR HR CY CZ DK DO EC EG SV EE FI FR PF DE GR  GT HN HK HU IS IN ID IE IL IT '
                   'JM JP JO KZ KE KR KW LV LB LI LT LU MY MT MX MC MA AN NL NZ NO PA PE PH PL PT '
                   'PR QA RO SA SG SK SI ZA LC ES CH TR VE ME').split()
COUNTRIES_SECOND = ('AO AI AG AU BJ BT BA BW BN BF BI KH CM CV CF TD KM CG  CI CU DJ DM SV GQ ER '
                    'ET   FJ GF PF GA GM GE GH  GD GP GU GN GW GY HT IQ KI KG LA LS LR LY MO '
                    'MK MG MW MV ML  MQ MR MU  FM MD MN  MZ MM NA NR NP AN NC NI NE NG   '
                    'OM PK PW PG PY RE RU RW KN LC VC WS SM ST SN SC SL SK SB SO LK SR SZ TJ TZ TH '
                    'TG TO TT TN TM UG UA AE UY UZ YE ZM ZW').split()


def gen_store(notes, out):
    sec = notes.section('Store catalogue, chapter names, account texts and checkout codes')
    src = Source(['Vy/Const/ConstLocal.h'])
    rng = Rng('store')
    rows = []
    for i in range(100):
        rows.append('{%d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d, %d}' % (
            i, rng.range(0, 1), rng.pick([1, 1, 1, 1, 4, 8, 26, 250]), rng.range(0, 6), string_id(rng),
            string_id(rng), rng.range(0, 3), string_id(rng), file_id(rng),
            file_id(rng) if rng.chance(30) else 0, 123456, file_id(rng) if rng.chance(30) else 0))
    src.array('const ConstStoreItem g_constStore[CONST_STORE_ITEMS]', rows)

    tables = after(sec, 'three string-id tables:', 300).split('. The third')[0].split(';')
    chapter_text = [ints(t) for t in tables]
    check([len(t) for t in chapter_text] == [6, 6, 6], 'chapter texts')
    src.array('const uint32_t g_constChapterText[3][CHAPTERS]', [brace(t) for t in chapter_text])

    features = [TEXTSTRS] * 132
    text = after(sec, 'Account features (`ACCOUNT_FEATURES` = 132):', 200).split('; every other')[0]
    for which, sid in re.findall(r'((?:\d+(?: and )?)+) ha(?:s|ve) (?:name string )?(\d+)', text):
        for f in ints(which):
            features[f] = int(sid)
    check(features[1] == 2073 and features[36] == 78987 and features[45] == 2075, 'account features')
    src.array('const uint32_t g_constAccountFeature[ACCOUNT_FEATURES]', features, 12)
    promos = re.findall(r'\((\d+), (\d+), (\d+)\)', after(sec, 'Promotions (`ACCOUNT_PROMOTIONS` = 10 rows)', 600))
    check(len(promos) == 10, 'promotions')
    src.array('const ConstAccountPromotion g_constPromotion[ACCOUNT_PROMOTIONS]',
              ['{%s, %s, %s}' % p for p in promos], 2)

    text = after(sec, 'in two runs that are each alphabetical by English name:', 300)
    first_count = ints(after(text, 'a first run of', 10))[0]
    second_count = ints(after(text, 'a second run of', 10))[0]
    check(len(COUNTRIES_FIRST) == first_count and len(COUNTRIES_SECOND) == second_count, 'country runs')
    check(len(set(COUNTRIES_FIRST) & set(COUNTRIES_SECOND)) == 6, 'countries that stand twice')
    rng = Rng('countries')
    src.array('const ConstCodeName g_constCountry[CONST_CHAR_COUNTRIES]',
              ['{%s, %d}' % (c_str16(c), string_id(rng)) for c in COUNTRIES_FIRST + COUNTRIES_SECOND], 6)
    states = after(sec, 'each with a name string id:', 400).split('. The codes')[0].split()
    check(len(states) == 61, 'state codes')
    src.array('const ConstCodeName g_constState[CONST_CHAR_STATES]',
              ['{%s, %d}' % (c_str16(s), string_id(rng)) for s in states], 6)
    src.write(os.path.join(out, 'ConstStoreData.cpp'))


# ---- Colours -----------------------------------------------------------------------------------

def palette_counts(text):
    """{(race, profession): count} from "race 0 professions 1-6: 8, 7, ...; race 2 ...: 16 each"."""
    out = {}
    for part in text.split(';'):
        m = re.search(r'race (\d+) professions? ([\d\-, ]+?): (\d+(?:, \d+)*)( each)?', part)
        race = int(m.group(1))
        profs = number_ranges(m.group(2))
        vals = ints(m.group(3))
        if m.group(4):
            vals = vals * len(profs)
        check(len(vals) == len(profs), 'palette counts ' + part)
        for p, v in zip(profs, vals):
            out[(race, p)] = v
    return out


def gen_color(notes, out):
    sec = notes.section('Colours, dye records and dye maths')
    src = Source(['Vy/Const/ConstLocal.h'])
    rows = []
    for cells in table(sec, '| channel | bits | shift | min | max |'):
        rows.append('{%s, %s, %s, %s}' % (cells[1], cells[2], c_float(float(cells[3])), c_float(float(cells[4]))))
    check(len(rows) == 5, 'dye channels')
    src.array('const ConstDyeChannel g_constDyeChannel[5]', rows)

    for kind, anchor, size in (('Hair', 'Counts by race:', 243), ('Skin', 'Counts:', 161)):
        part = after(sec, 'Hair palette' if kind == 'Hair' else 'Skin palette', 900)
        text = after(part, anchor, 400).split('; all others')[0].split('. Flag')[0]
        counts = palette_counts(text)
        check(sum(counts.values()) == size, kind + ' palette size')
        rng = Rng(kind + 'Palette')
        info = [['{0, 0}'] * 11 for _ in range(4)]
        flags = [0] * size
        pos = 0
        for race in range(4):
            for p in range(11):
                n = counts.get((race, p), 0)
                if n:
                    info[race][p] = '{%d, %d}' % (pos, n)
                    flags[pos] = 1
                    pos += n
        pal = []
        for sex in range(2):
            entries = ['{{%d, %d, %d, %d, %d}}' % (rng.range(60, 160), rng.range(40, 80), rng.range(0, 255),
                                                   rng.range(10, 80), rng.range(80, 160)) for _ in range(size)]
            pal.append('{' + ', '.join(entries) + '}')
        src.array('const ConstDyeEntry g_const%sPalette[CHAR_APPEARANCE_SEXES][CONST_COLOR_%s_ENTRIES]' % (kind, kind.upper()), pal)
        src.array('const ConstColorPaletteInfo g_const%sInfo[CONST_COLOR_RACES][CHAR_PROFESSIONS]' % kind,
                  ['{' + ', '.join(r) + '}' for r in info])
        src.array('const uint32_t g_const%sFlags[CONST_COLOR_%s_ENTRIES]' % (kind, kind.upper()), flags, 27)

    rows = []
    for cells in table(sec, '| colour | hue, saturation, lightness | brightness low, high |'):
        h = [float(x) for x in cells[1].split(',')]
        b = [float(x) for x in cells[2].split(',')]
        rows.append('{%s}' % ', '.join(c_float(v) for v in h + b))
    check(len(rows) == 16, 'guild colours')
    src.array('const ConstGuildColorRow g_constGuildColor[COLOR_COUNT_GUILD]', rows)

    team = table(sec, '| colour id | main colour | light colour |')
    check(len(team) == 7, 'team colours')
    zero_name = ints(after(sec, 'The name table has', 20))[0]
    rows = ['{0, 0, {0.0f, 1.0f, 0.0f, 1.0f, 1.0f}, %d}' % zero_name]
    for cells in team:
        hsl = [float(x) for x in cells[3].split(',')]
        rows.append('{%s, %s, {0.0f, 1.0f, %s}, %s}' % (cells[1], cells[2], ', '.join(c_float(v) for v in hsl), cells[4]))
    src.array('const ConstTeamColorRow g_constTeamColor[CONST_COLOR_TEAMS]', rows)
    starter = ints(after(sec, 'Character-creation item colours: 8 choices map to dye colour ids', 60).split('(')[0])
    check(len(starter) == 8, 'starter colours')
    src.array('const uint32_t g_constStarterColor[8]', starter, 8)
    src.write(os.path.join(out, 'ConstColorData.cpp'))


# ---- Keys and time -----------------------------------------------------------------------------

def gen_key(notes, out):
    sec = notes.section('Key names, default key bindings and time formatting')
    src = Source(['Vy/Const/ConstLocal.h'])
    prose = after(sec, 'Ordinary key names:', 600).split('\n')[0]
    shared = [tuple(int(x) for x in m) for m in re.findall(
        r'(\d+) to (\d+) share (?:one string id \()?(\d+)\)? (?:that takes|with) the number code - (\d+)', prose)]
    check(len(shared) == 3, 'shared key names')
    empty_text = after(prose, 'codes ', 100).split(' use string id')[0]
    empty = set()
    for part in re.split(r',| and ', empty_text):
        part = part.strip()
        m = re.fullmatch(r'(\d+) to (\d+)', part)
        empty |= set(range(int(m.group(1)), int(m.group(2)) + 1)) if m else {int(part)}
    empty_id = ints(after(prose, 'use string id', 10))[0]
    first_own = ints(after(prose, 'own ids from', 10))[0]

    time_text = after(sec, 'Time tables, string ids:', 500).split('\n')[0]
    months = ints(re.search(r'index 1 to 12: (\d+) to (\d+)', time_text).group(0))[2:]
    month_none = ints(after(time_text, 'index 0 =', 10))[0]
    short = ints(after(time_text, 'short month names (', 20))
    days = ints(after(time_text, 'day of week 0 to 6:', 20))
    units = ints(after(time_text, '6 year:', 20))
    am = ints(after(time_text, 'AM', 8))[0]
    pm = ints(after(time_text, 'PM', 8))[0]
    reserved = set(range(months[0], months[1] + 1)) | set(range(short[0], short[1] + 1)) | \
        set(range(days[0], days[1] + 1)) | set(range(units[0], units[1] + 1)) | {am, pm}
    reserved |= {s[2] for s in shared}
    names = []
    nxt = first_own
    for code in range(117):
        sh = next((s for s in shared if s[0] <= code <= s[1]), None)
        if sh:
            names.append(sh[2])
        elif code in empty:
            names.append(empty_id)
        else:
            while nxt in reserved:
                nxt += 1
            names.append(nxt)
            nxt += 1
    src.array('const uint32_t g_constKeyName[CONST_KEY_ORDINARY]', names, 13)
    src.array('const ConstKeyShared g_constKeyShared[3]', ['{%d, %d, %d}' % (a, b, d) for a, b, _, d in shared])

    families = []
    for cells in table(sec, '| codes | base | second number |'):
        a, b = ints(cells[0].replace('-', ' '))
        families.append((a, b, int(cells[1]), 0 if cells[2] == '-' else int(cells[2])))
    check(len(families) == 12, 'key families')
    src.array('const ConstKeyFamily g_constKeyFamily[12]', ['{%d, %d, %d, %d}' % f for f in families], 4)
    sample = after(sec, 'for example codes', 120)
    shared_ids = ints(after(sample, 'all use the ids', 20))
    rng = Rng('keyInfo')
    info = []
    own = 80800
    fam_ids = {}
    for code in range(128, 298):
        fam = next((f for f in families if f[0] <= code <= f[1]), None)
        if fam and fam[3]:
            info.append('{%d, %d}' % tuple(shared_ids))
        elif fam:
            if fam not in fam_ids:
                fam_ids[fam] = (own, own + 1)
                own += 2
            info.append('{%d, %d}' % fam_ids[fam])
        else:
            while own in shared_ids or own + 1 in shared_ids:
                own += 1
            info.append('{%d, %d}' % (own, own + 1))
            own += 2
    src.array('const ConstKeyInfo g_constKeyInfo[CONST_KEY_TERM - CONST_KEY_FIRST]', info, 8)
    bindings = ints(after(sec, 'In order:', 900).split('(116 = unbound.)')[0])
    check(len(bindings) == 117, 'default bindings')
    src.array('const uint32_t g_constKeyBindings[CONST_KEY_BINDINGS]', bindings, 16)

    src.array('const uint32_t g_constMonthStr[13]', [month_none] + list(range(months[0], months[1] + 1)), 13)
    src.array('const uint32_t g_constMonthShortStr[13]', [month_none] + list(range(short[0], short[1] + 1)), 13)
    src.array('const uint32_t g_constDayStr[7]', list(range(days[0], days[1] + 1)), 7)
    src.array('const uint32_t g_constUnitStr[7]', list(range(units[0], units[1] + 1)), 7)
    src.add('const uint32_t g_constAmStr = %d;\nconst uint32_t g_constPmStr = %d;' % (am, pm))
    src.write(os.path.join(out, 'ConstKeyData.cpp'))


# ---- Sealed decks ------------------------------------------------------------------------------

def parse_deck(notes):
    sec = notes.section('Sealed-deck generator')
    deck = []
    for cells in table(sec, '| profession | fixed | A | B | C | E |'):
        p = int(cells[0])
        fixed_cell = cells[1]
        fixed = [] if fixed_cell.startswith('none') else ints(re.search(r'\(([^)]*)\)', fixed_cell).group(1))
        size = lambda c: 0 if c == '-' else int(c)
        deck.append((p, fixed, size(cells[2]), size(cells[3]), size(cells[4]), size(cells[5]),
                     int(cells[6]), int(cells[7])))
    check([d[0] for d in deck] == [7, 5, 4, 6, 3, 1, 2, 10, 8, 9], 'deck order')
    order = ints(after(sec, 'visited in this fixed order:', 40).split('.')[0])
    check(order == [d[0] for d in deck], 'deck order text')
    common = ints(after(sec, 'The common list (profession 0) is', 20).split('.')[0])
    missions = ints(after(sec, '1 for missions', 30).split('|')[0])
    deck_missions = [missions[0]] + list(range(missions[1], missions[2] + 1))
    unrestricted = ints(after(sec, '`ConstSealedDeckIsUnrestrictedMission` | mission id | 1 for missions', 20))
    return deck, common, deck_missions, unrestricted


def gen_deck(out, deck, common, skill_prof, elite, category):
    src = Source(['Vy/Const/ConstLocal.h'])
    rng = Rng('sealedDeck')
    rows = []
    for p, fixed, na, nb, nc, ne, regular, nelite in deck:
        regular_pool = [i for i in range(1, SKILLS) if skill_prof[i] == p and not elite[i]
                        and category[i] == 1 and i not in fixed]
        elite_pool = [i for i in range(1, SKILLS) if skill_prof[i] == p and elite[i] and category[i] == 1]
        check(len(regular_pool) >= na + nb + nc and len(elite_pool) >= ne, 'deck pool of %d' % p)
        chosen = rng.sample(regular_pool, na + nb + nc)
        lists = {'a': chosen[:na], 'b': chosen[na:na + nb], 'c': chosen[na + nb:], 'e': rng.sample(elite_pool, ne)}
        refs = {}
        for k, v in lists.items():
            if v:
                src.array('static const uint32_t s_deck%d%s[%d]' % (p, k.upper(), len(v)), v, 16)
                refs[k] = '{%d, s_deck%d%s}' % (len(v), p, k.upper())
            else:
                refs[k] = '{0, nullptr}'
        fx = (fixed + [SKILLS, SKILLS])[:2]
        rows.append('{%d, {%d, %d}, %s, %s, %s, %s, %d, %d}' % (p, fx[0], fx[1], refs['a'], refs['b'],
                                                             refs['c'], refs['e'], regular, nelite))
    src.array('const ConstSealedDeckLists g_constSealedDeck[CHAR_PROFESSIONS - 1]', rows)
    src.array('const uint32_t g_constSealedDeckCommon[2]', common, 2)
    src.write(os.path.join(out, 'ConstSealedDeckData.cpp'))


# ---- Small tables ------------------------------------------------------------------------------

def gen_small(notes, out, feat_counts, content):
    sec = notes.section('Small constant tables')
    src = Source(['Vy/Const/ConstLocal.h'])
    cat = id_list(after(sec, '"category < arrsize(s_categoryName)"): string ids', 80).split('.')[0])
    check(len(cat) == 10, 'observe categories')
    src.array('const uint32_t g_constObserveCategory[CONST_OBSERVE_CATEGORIES]', cat, 10)
    types = id_list(after(sec, 'types 1 to 24 ->', 200).split(';')[0])
    check(len(types) == 24, 'observe types')
    src.array('const uint32_t g_constObserveType[25]', [TEXTSTRS] + types, 13)
    high = ints(after(sec, 'types 100, 101, 102 ->', 30).split(';')[0])
    src.array('const uint32_t g_constObserveTypeHigh[3]', high, 3)
    match = after(sec, "the string by the record's kind (", 120).split(')')[0]
    kinds = re.findall(r'(\d+|other) -> (\d+)', match)
    check([k for k, _ in kinds] == ['0', '1', '2', '3', '4', 'other'], 'match kinds')
    src.array('const uint32_t g_constObserveMatch[6]', [int(v) for _, v in kinds], 6)
    tickets = id_list(after(sec, '"ticketType < arrsize(s_ticketName)"):', 60).replace('then', '').split('.')[0])
    check(len(tickets) == 32, 'tickets')
    src.array('const uint32_t g_constTicketName[CONST_TOURNAMENT_TICKETS]', tickets, 8)
    costs = ints(after(sec, 'stores the cost (', 200).split(')')[0])
    check(len(costs) == 15, 'guild services')
    src.array('const uint32_t g_constGuildServiceCost[GUILD_SERVICES]', costs, 15)

    rng = Rng('guild')
    src.array('const uint32_t g_constGuildEmblem[CONST_GUILD_EMBLEMS]', [file_id(rng) for _ in range(174)], 12)
    src.array('const ConstGuildShape g_constGuildShape[CONST_GUILD_SHAPES]',
              ['{{%d, %d}}' % (file_id(rng), file_id(rng)) for _ in range(9)], 3)
    src.array('const uint32_t g_constGuildPattern[CONST_GUILD_PATTERNS + 1]', [file_id(rng) for _ in range(33)], 11)

    comp = ints(after(sec, 'the component slot of a component type:', 80).split('.')[0])
    check(len(comp) == 20, 'composite components')
    src.array('const uint32_t g_constCompositeComponent[CONST_COMPOSITE_TYPES]', comp, 20)
    dims_text = after(sec, '{width, height}:', 80).split('.')[0]
    dims = [tuple(int(x) for x in d) for d in re.findall(r'(\d+) x (\d+)', dims_text)]
    dims = dims[:3] + [dims[3]] * 3
    src.array('const ConstCompositeDims g_constCompositeDims[MODEL_NUM_TEX_BLITIDS]', ['{%d, %d}' % d for d in dims], 6)
    fmt = ints(after(sec, 'pixel format', 40).split('(')[0])
    check(len(fmt) == 6, 'composite formats')
    src.array('const uint32_t g_constCompositeFormat[MODEL_NUM_TEX_BLITIDS]', fmt, 6)
    filled_w, filled_h = dims[2]
    rng = Rng('composite')
    rects = []
    layouts = []
    filled = None
    for p in range(11):
        per_sex = []
        for s in range(2):
            per_blit = []
            for b in range(6):
                w, h = dims[b]
                first = len(rects)
                offsets = [0]
                for c in range(8):
                    for _ in range(rng.range(1, 3)):
                        x, y = (rng.range(0, w - 16), rng.range(0, h - 16)) if w else (0, 0)
                        rects.append('{%d, %d, %d, %d}' % (x, y, rng.range(1, 16) if w else 0, rng.range(1, 16) if w else 0))
                    offsets.append(len(rects) - first)
                if filled is None and b == 2:
                    filled = first
                    rects[first] = '{0, 0, 0, 0}'
                per_blit.append('{&g_constCompositeRects[%d], %s}' % (first, brace(offsets)))
            per_sex.append('{' + ', '.join(per_blit) + '}')
        layouts.append('{' + ',\n     '.join(per_sex) + '}')
    src.array('ConstCompositeRect g_constCompositeRects[%d]' % len(rects), rects, 6)
    src.add('const unsigned g_constCompositeFilledRect = %d;' % filled)
    src.array('const ConstCompositeLayout g_constCompositeLayout[CHAR_PROFESSIONS][CHAR_APPEARANCE_SEXES][MODEL_NUM_TEX_BLITIDS]', layouts)

    glow = ints(after(sec, '`ConstGlowGet`(index < 11): colours', 200).split('(')[0])
    check(len(glow) == 11, 'glow colours')
    src.array('const ConstGlowRow g_constGlow[CONST_GLOWS]', ['{%d, %d}' % (i, g) for i, g in enumerate(glow)], 4)
    rng = Rng('marks')
    src.array('const ConstNpcBangRow g_constNpcBang[CONST_NPC_BANGS]',
              ['{%d, {%d, %d, %d}}' % (i, file_id(rng), file_id(rng), file_id(rng)) for i in range(8)], 2)
    src.array('const ConstAuraRow g_constAura[CONST_AURAS]',
              ['{%d, %d, 0x64000000}' % (i, file_id(rng)) for i in range(44)], 4)
    # The props characters carry (bundles): one row per "model.prop.<what>" of the store, in the
    # store's order; the row's index is its prop index, and the one model serves every class.
    props = content.props()
    src.array('const ConstNpcPropRow g_constNpcProp[%d]' % max(len(props), 1),
              ['{%d, {%d, %d, %d}}' % (i, b, b, b) for i, b in enumerate(props)] or ['{0, {0, 0, 0}}'], 2)
    src.add('const unsigned g_constNpcPropCount = %d;' % len(props))
    man = after(sec, 'answers one of three built-in lists', 200)
    sizes = [int(x) for x in re.findall(r'\d+: (\d+)', man.split(')')[0])]
    check(len(sizes) == 3, 'manifest sizes')
    rng = Rng('manifests')
    stored = content.stored_bases()
    for m, n in enumerate(sizes):
        ids = rng.sample(range(1, 600000), n)
        if m == 0:
            # The first patch fetches the whole store; the store's files whose base ids the client
            # fixes (the interface kit's art) take the place of a drawn id equal to theirs.
            check(len(stored) <= n, 'store in the first manifest')
            ids = [i for i in ids if i not in set(stored)][:n - len(stored)] + stored
            check(len(ids) == n, 'first manifest size')
        ids = sorted(ids)
        src.array('static const uint32_t s_manifest%d[%d]' % (m, n), ids, 12)
    src.array('const ConstIdList g_constManifest[CONST_MANIFESTS]',
              ['{%d, s_manifest%d}' % (n, m) for m, n in enumerate(sizes)])
    eula_value = ints(after(sec, '`s_eula`, 7 rows {territory,', 10))[0]
    # Every territory reads the same agreement files, by language: the user agreement dialog's
    # table (French, German and Spanish their own, every other language the first).
    eula_files = dict((int(lang), int(fid)) for lang, fid in re.findall(
        r'\| (\d+) \([A-Za-z]+\) \| (\d+) \|', notes.section('User agreement dialog')))
    eula_first = ints(after(notes.section('User agreement dialog'), '| 0, 1, 4, 6 to 10 |', 12))[0]
    src.array('const ConstEulaRow g_constEula[CONST_EULA_TERRITORIES]',
              ['{%d, %d, {%s}}' % (t, eula_value, ', '.join(archive_name(eula_files.get(lang, eula_first))
                                                             for lang in range(11)))
               for t in range(7)])
    feat = after(sec, 'rows {id, a value, name string id, a maximum (', 40)
    maxima = ints(feat.split(')')[0])
    # Word 2, the board's description text id, is listed in full by the feat board window.
    boards = after(notes.section('Feat board window'), 'the description text id: board ', 200).split('.')[0]
    names = dict((int(b), int(n)) for b, n in re.findall(r'(\d+) (\d+)', boards))
    check(sorted(names) == list(range(13)) and names[0] == TEXTSTRS, 'feat board names')
    rng = Rng('featData')
    src.array('const ConstFeatData g_constFeatData[CONST_FEAT_DATA]',
              ['{%d, %d, %d, %d}' % (i, rng.range(1, 1000), names[i], rng.pick(maxima)) for i in range(13)], 2)
    rng = Rng('credits')
    rows = []
    for category, n in feat_counts:
        for _ in range(n):
            rows.append('{%d, %d, %d, %d, %d}' % (category, rng.pick([TEXTSTRS, string_id(rng)]), string_id(rng),
                                                  rng.pick([TEXTSTRS, string_id(rng)]),
                                                  rng.pick([TEXTSTRS, string_id(rng)])))
    check(len(rows) == 209, 'credits rows')
    src.array('const ConstFeatRow g_constFeat[CONST_FEAT_ROWS]', rows, 2)
    src.array('const ConstStreakClass g_constStreakClass[CONST_STREAK_CLASSES]', streak_classes(notes), 3)
    rng = Rng('streaks')
    for _ in range(21 * 3):  # the stream once drew the class rows too; the sounds keep their values
        rng.range(1, MASK)
    src.array('const uint32_t g_constStreakSound[CONST_STREAK_SOUNDS][2]',
              ['{4, %d}' % rng.range(1, MASK) for _ in range(22)], 6)
    src.array('const ConstMusicCue g_constMusicCue[CONST_MUSIC_CUES]', music_cues(notes), 6)
    src.write(os.path.join(out, 'ConstSmallData.cpp'))


def streak_classes(notes):
    m = re.search(r'`ConstStreakGetClass`:.*?Rows: (.*?)\.\n', notes.text)
    check(m, 'streak class rows')
    rows = []
    for index, fields in re.findall(r'(\d+) \{([^}]*)\}', m.group(1)):
        f = [x.strip() for x in fields.split(',')]
        check(int(index) == len(rows) and len(f) == 7, 'streak class row %s' % index)
        rows.append('{%s, %s, %s}' % (f[0], c_float(f[1]), ', '.join(f[2:])))
    check(len(rows) == 22, 'streak class rows')
    return rows


def music_cues(notes):
    m = re.search(r'`ConstMusicGetCue`:.*?rows 0-(\d+) state (\d+), row (\d+) state (\d+); values in order: ([\d, ]+)\.',
                  notes.text)
    check(m, 'music cues')
    values = [int(v) for v in m.group(5).split(',')]
    check(len(values) == int(m.group(3)) + 1 == int(m.group(1)) + 2, 'music cue count')
    return ['{%s, %d}' % (m.group(2) if i <= int(m.group(1)) else m.group(4), v) for i, v in enumerate(values)]


def credits_counts(notes):
    m = re.search(r'The rows present are of categories (\d+) \((\d+) rows\), (\d+) \((\d+) rows\) and (\d+) \((\d+) rows\)',
                  notes.text)
    check(m, 'credits categories')
    v = [int(x) for x in m.groups()]
    return [(v[0], v[1]), (v[2], v[3]), (v[4], v[5])]


# ---- Languages ---------------------------------------------------------------------------------

def gen_lang(notes, out):
    sec = notes.section('Languages')
    src = Source(['Vy/Lang/LangLocal.h'])
    menu = ints(after(sec, 'Menu languages (fixed list, in this order):', 60).split('.')[0])
    check(len(menu) == 12, 'menu languages')
    names = [100298] * 18
    alt = [100298] * 18
    for cells in table(sec, '| language | `LangGetNameTextId` | `LangGetAltNameTextId` |'):
        if cells[0].isdigit():
            names[int(cells[0])] = int(cells[1])
            alt[int(cells[0])] = int(cells[2])
    src.array('const uint32_t g_langMenu[LANG_MENU_COUNT]', menu, 12)
    src.array('const uint32_t g_langName[LANGUAGES]', names, 9)
    src.array('const uint32_t g_langAltName[LANGUAGES]', alt, 9)
    audio = after(sec, '`LangIsAudioLanguage` (language) -> 1 for languages', 30).split(',')[0]
    aud = [0] * 18
    for x in id_list(audio):
        aud[x] = 1
    src.array('const uint8_t g_langAudio[LANGUAGES]', aud, 18)
    src.write(os.path.join(out, 'LangData.cpp'))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--notes', action='append', required=True)
    parser.add_argument('--root', default=os.path.join(os.path.dirname(__file__), '..', '..'))
    args = parser.parse_args()
    content = ContentIds(os.path.join(args.root, 'Tools', 'Content', 'ids.tsv'))
    notes = Notes([open(p, encoding='utf-8').read() for p in args.notes])
    const_dir = os.path.join(args.root, 'Vy', 'Const')
    lang_dir = os.path.join(args.root, 'Vy', 'Lang')
    deck, common, deck_missions, _ = parse_deck(notes)
    prof_of, primary, order = parse_attribs(notes)
    gen_text(notes, const_dir, content)
    gen_mission(notes, const_dir, deck_missions)
    skill_prof, elite, category = gen_skill(notes, const_dir, prof_of, deck)
    gen_item(notes, const_dir, prof_of)
    gen_char(notes, const_dir, prof_of, primary, order)
    gen_store(notes, const_dir)
    gen_color(notes, const_dir)
    gen_key(notes, const_dir)
    gen_deck(const_dir, deck, common, skill_prof, elite, category)
    gen_small(notes, const_dir, credits_counts(notes), content)
    gen_lang(notes, lang_dir)


if __name__ == '__main__':
    main()
