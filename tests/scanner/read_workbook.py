#!/usr/bin/python3
"""Prints what an .xlsx workbook holds, read with openpyxl (Debian's python3-openpyxl),
an independent reader of the files the spreadsheet export writes. One line per
non-empty cell of the first worksheet, tab-separated:
    cell <ref> <int|float|str|datetime> <value> <number format>
then one line per column with a width of its own, and the last row in use:
    width <letter> <width>
    rows <max_row>
"""
import sys

import openpyxl


def main(path):
    workbook = openpyxl.load_workbook(path)
    sheet = workbook.worksheets[0]
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None:
                continue
            kind = type(cell.value).__name__
            value = cell.value.strftime("%Y-%m-%d %H:%M:%S") if cell.is_date else str(cell.value)
            print("\t".join(["cell", cell.coordinate, kind, value, cell.number_format]))
    for letter, dimension in sorted(sheet.column_dimensions.items()):
        if dimension.customWidth:
            for index in range(dimension.min, dimension.max + 1):
                print("\t".join(["width", openpyxl.utils.get_column_letter(index), repr(dimension.width)]))
    print("\t".join(["rows", str(sheet.max_row)]))


if __name__ == "__main__":
    main(sys.argv[1])
