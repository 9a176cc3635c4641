// The dictionary source as CSV or TSV (UTF-8, RFC 4180 quoting, parsed by
// libcsv), for maintainers whose data lives in a spreadsheet:
//   version,2                      optional resource rows, before the header
//   number,7                       row: version (1 or 2), then for version 2
//   name,"Küche"                   number, name and description
//   headword,num0,text1,...        the header row names the columns: headword
//   "Käse",2001,"Käse"             and any of the entry fields, each once
// One row an entry; the rows of one headword stand together, in order (a
// headword that comes back after other rows starts a record of its own,
// which the library merges with the first). A number cell is an integer
// from 0 to 4294967295, 0 when empty. A text cell that is empty and
// unquoted is an absent text; "" (quoted) is an empty text, which is stored.
// A row whose entry cells are all empty carries a headword without an
// entry. Fields are not trimmed; rows of empty cells only are skipped. A
// first row that is one cell holding another separator between column names
// (";" from a spreadsheet, or a tab in CSV, "," in TSV) is refused with a
// hint.
#pragma once

#include <string_view>

#include "tools/source_format.h"

namespace kivdict::tool {

// delimiter: ',' for CSV, '\t' for TSV.
SourceReadResult SourceCsv_Read(std::string_view text, char delimiter,
                                const SourceProgress &progress = {},
                                const SourceRecordSink &sink = {});
// The reader of SourceLineReader_For, a line at a time.
std::unique_ptr<SourceLineReader> SourceCsv_LineReader(char delimiter,
                                                       const SourceRecordSink &sink,
                                                       bool textChecked, std::size_t rowLimit);
// The canonical form: resource rows for version 2, the header row with every
// column in file order, numbers always written (so that no entry's cells are
// all empty), texts always quoted (absent ones empty), and a headword without
// entries as a row whose entry cells are all empty.
SourceWriteResult SourceCsv_Write(const DictSource &source, char delimiter);
// The CSV (delimiter ',') and TSV ('\t') writer of SourceWriter::For.
std::unique_ptr<SourceWriter> SourceCsv_Writer(char delimiter, SourceWriter::Sink sink);

}  // namespace kivdict::tool
