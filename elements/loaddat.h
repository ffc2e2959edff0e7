#pragma once
// Fills the element table from an element data file.
//
// The file is read as one stream of fields (see FieldReader). Where a record
// may begin, a field that is empty or begins with one of the skip characters
// ' : ; [ { ( < * / - . is skipped; any other field is a symbol, and the next
// two fields are its second field and its weight text, wherever they stand.
// At most 200 records are read; nothing after the 200th is looked at.

#include <cstddef>
#include <istream>
#include <string>

#include "elements/element_table.h"
#include "runtime/field_reader.h"
#include "runtime/print_surface.h"
#include "runtime/result.h"

namespace zelk {

inline constexpr std::string_view kSkipChars = "':;[{(<*/-.";

// The longest symbol, second field or weight text a data file may hold, in
// bytes: 4 KiB, some hundred times the longest a real file holds (a weight
// with its uncertainty, a name in the second field). A file with a longer
// field is not used at all, as one that cannot be read: so loading any file
// costs at most 200 records of three such fields (2.4 MiB), and the element
// list of 200 such symbols is still laid out in a fraction of a second.
inline constexpr std::size_t kLongestDataField = kLongestField;

// Reads records from `in` and, when the stream could be read to the point
// where reading stops, writes them into `table`: rows 1..n the records in
// file order, columns 1 and 3 of rows n+1..200 emptied, column 2 of those
// rows left as it was. Returns n. A stream that ends inside a record keeps
// the records before it. Gives an error, the table untouched, on a read
// error (code EIO) and for a field to keep longer than kLongestDataField
// (`longest`, smaller only in tests; code EFBIG, the message "the field on
// line 7 is longer than 4096 bytes"): reading stops at the first byte beyond
// the bound. Throws
// std::bad_alloc, the table untouched, when the records do not fit into
// memory.
Result<int> LoadDatFrom(std::streambuf& in, ElementTable& table, std::size_t longest = kLongestDataField);

// Clears the print surface, then loads the named file. A name that is not a
// normal file (FileExists), a file that cannot be opened or read, and one
// with a field too long give an error naming the file (and the line of the
// field: "cannot use the element data file \"big.dat\": the field on line 7
// is longer than 4096 bytes"); a caller that treats every failure alike
// takes value_or(0). The table is then exactly as it was.
Result<int> LoadDat(const std::string& name, ElementTable& table, PrintSurface& surface);

}  // namespace zelk
