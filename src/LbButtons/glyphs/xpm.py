"""Writes a picture of one-character colour codes as an XPM file."""


def write_xpm(path, name, rows, colours):
    """rows are equally long strings of codes; colours maps each code used to its '#RRGGBB'."""
    used = sorted({ch for row in rows for ch in row})
    lines = ['/* XPM */', 'static const char* %s[] = {' % name,
             '"%d %d %d 1",' % (len(rows[0]), len(rows), len(used))]
    lines += ['"%s c %s",' % (ch, colours[ch]) for ch in used]
    lines += ['"%s",' % row for row in rows]
    lines[-1] = lines[-1].rstrip(',')
    lines.append('};')
    with open(path, 'w') as out:
        out.write('\n'.join(lines) + '\n')
