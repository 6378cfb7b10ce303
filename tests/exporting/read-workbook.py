#!/usr/bin/env python3
"""Prints an .xlsx workbook as openpyxl reads it, for the export tests: the sheet names, then
each row of the first sheet as a list of [type, value] (type: s text, n number, d date, b
boolean, f formula with its text, e empty). Exits 3 when openpyxl is missing."""
import json
import sys

try:
    import openpyxl
except ImportError:
    sys.exit(3)

book = openpyxl.load_workbook(sys.argv[1], read_only=True)
sheet = book.worksheets[0]
rows = []
for row in sheet.iter_rows():
    cells = []
    for cell in row:
        value = cell.value
        if value is None:
            cells.append(["e", None])
        elif cell.data_type == "f":
            cells.append(["f", str(value)])
        elif cell.is_date:
            cells.append(["d", value.date().isoformat()])
        elif isinstance(value, bool):
            cells.append(["b", value])
        elif isinstance(value, (int, float)):
            cells.append(["n", value])
        else:
            cells.append(["s", value])
    while cells and cells[-1][0] == "e":
        cells.pop()
    rows.append(cells)
json.dump({"sheets": book.sheetnames, "rows": rows}, sys.stdout, ensure_ascii=False)
