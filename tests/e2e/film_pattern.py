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
