#pragma once
// Fills the element table from an element data file.
//
// The file is read as one stream of fields (see FieldReader). Where a record
// may begin, a field that is empty or begins with one of the skip characters
// ' : ; [ { ( < * / - . is skipped; any other field is a symbol, and the next
// two fields are its second field and its weight text, wherever they stand.
// At most 200 records are read; nothing after the 200th is looked at.

#include <istream>
#include <optional>
#include <string>

#include "elements/element_table.h"
#include "runtime/print_surface.h"
#include "runtime/result.h"

namespace zelk {

inline constexpr std::string_view kSkipChars = "':;[{(<*/-.";

// Reads records from `in` and, when the stream could be read to the point
// where reading stops, writes them into `table`: rows 1..n the records in
// file order, columns 1 and 3 of rows n+1..200 emptied, column 2 of those
// rows left as it was. Returns n, or nothing (table untouched) on a read
// error. A stream that ends inside a record keeps the records before it.
std::optional<int> LoadDatFrom(std::streambuf& in, ElementTable& table);

// Clears the print surface, then loads the named file. A name that is not a
// normal file (FileExists), or a file that cannot be opened or read, gives
// an error naming the file (a caller that treats every failure alike takes
// value_or(0)) and leaves the table exactly as it was.
Result<int> LoadDat(const std::string& name, ElementTable& table, PrintSurface& surface);

}  // namespace zelk
