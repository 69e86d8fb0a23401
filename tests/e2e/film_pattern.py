"""Reading the core's test pattern back from the cells on screen.

Each film frame carries a code strip in its first 8 rows (the first 4 rows of each field): 17 blocks
of 4 columns, block 0 the parity marker (white on the top field's rows, black on the bottom field's),
blocks 1 to 16 the bits of the film frame number, least significant first. The fixture's clip is
narrow enough that a block is several screen pixels wide in a cell, so its middle shows the block's
own level whatever the scaling filter does.

The pattern's 2:3 pulldown at phase 0, top field first, gives the fields of each cycle of ten the
film frames A A B B B C C D D D, even fields being top fields."""

BLOCK_WIDTH = 4
BITS = 16
FILM_OF_CYCLE_POSITION = [0, 0, 1, 1, 1, 2, 2, 3, 3, 3]


def telecined_field(field):
    """(film frame, is top field) of field number `field` of the fixture's clip."""
    return 4 * (field // 10) + FILM_OF_CYCLE_POSITION[field % 10], field % 2 == 0


def _read_code_row(shot, cell, picture_width, rows, row):
    """(number, marker is white) of one row of the code strip of the picture drawn in `cell`, with
    the picture `picture_width` columns and `rows` rows; None where a block is neither black nor white."""
    y = cell.y + (row + 0.5) * cell.height / rows - 0.5
    levels = []
    for block in range(BITS + 1):
        x = cell.x + (block * BLOCK_WIDTH + BLOCK_WIDTH / 2) * cell.width / picture_width - 0.5
        level = sum(shot.pixel(x, y)) / 3
        if 96 < level < 160:
            return None
        levels.append(level >= 128)
    number = sum(1 << bit for bit, on in enumerate(levels[1:]) if on)
    return number, levels[0]


BAR_STEP = 8
BAR_ROW = 16  # a field row well below the code strip and the cell's label box


def _white(shot, x, y):
    return sum(shot.pixel(x, y)) / 3 >= 200


def read_field_film(shot, cell, picture_width, field_rows):
    """The film frame that the field shown in `cell` carries, or None if unreadable. The cell's label
    box covers the first two blocks of the code strip (the parity marker and bit 0), so bits 1 to 15
    come from the strip and bit 0 from the white bar below it, which starts at column 8 F mod the
    picture's width."""
    y = cell.y + (1 + 0.5) * cell.height / field_rows - 0.5
    number = 0
    for block in range(2, BITS + 1):
        x = cell.x + (block * BLOCK_WIDTH + BLOCK_WIDTH / 2) * cell.width / picture_width - 0.5
        level = sum(shot.pixel(x, y)) / 3
        if 96 < level < 160:
            return None
        if level >= 128:
            number |= 1 << (block - 1)
    bar_y = cell.y + (BAR_ROW + 0.5) * cell.height / field_rows - 0.5
    steps = picture_width // BAR_STEP
    starts = [step for step in range(steps)
              if _white(shot, cell.x + (step * BAR_STEP + BAR_STEP / 2) * cell.width / picture_width - 0.5, bar_y)]
    if not starts:
        return None
    return number | (starts[0] % 2)


def read_zoomed_field(shot, x, y, picture_width):
    """(film frame, is top field) of a field drawn at 1:1 and line-doubled with its top-left corner at
    (x, y): each field row is two screen rows, each column one screen pixel; None if unreadable."""
    row = y + 2 * 1 + 0.5
    levels = []
    for block in range(BITS + 1):
        level = sum(shot.pixel(x + block * BLOCK_WIDTH + BLOCK_WIDTH / 2, row)) / 3
        if 64 < level < 192:
            return None
        levels.append(level >= 128)
    return sum(1 << bit for bit, on in enumerate(levels[1:]) if on), levels[0]


def read_field(shot, cell, picture_width, field_rows):
    """(film frame, is top field) that the field shown in `cell` carries, or None if unreadable."""
    return _read_code_row(shot, cell, picture_width, field_rows, 1)


def read_frame(shot, cell, picture_width, frame_rows):
    """(film frame of the top field's rows, film frame of the bottom field's rows) of the woven frame
    in `cell`, or None if unreadable. Rows 2 and 3 stay clear of the cell's border."""
    top = _read_code_row(shot, cell, picture_width, frame_rows, 2)
    bottom = _read_code_row(shot, cell, picture_width, frame_rows, 3)
    if top is None or bottom is None or not top[1] or bottom[1]:
        return None
    return top[0], bottom[0]
