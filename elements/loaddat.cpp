#include "elements/loaddat.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <vector>

#include "runtime/files.h"

namespace zelk {
namespace {

// The stream's buffer: a file of gigabytes of comment lines is read in about
// a second with it (its default of 8 KiB took twice as long).
constexpr std::size_t kReadBuffer = std::size_t{64} * 1024;

}  // namespace

Result<int> LoadDatFrom(std::streambuf& in, ElementTable& table, std::size_t longest)
{
    FieldReader reader(in, longest);
    std::vector<std::array<std::string, 3>> records;
    std::string field;
    while (static_cast<int>(records.size()) < kMaxElements) {
        // The fields skipped before a record end the reading only at the
        // end of the stream, so they are skipped in one go.
        if (!reader.SeekRecordStart(field, kSkipChars))
            break;  // nothing left to read (a zero-length file ends here)
        std::array<std::string, 3> rec{std::move(field), {}, {}};
        if (!reader.Read(rec[1]) || !reader.Read(rec[2]))
            break;  // the stream ended inside this record: drop it
        records.push_back(std::move(rec));
        if (reader.AtEnd())
            break;
    }
    if (reader.Failed())
        return Error{"a read error", EIO};
    if (reader.TooLong())
        return Error{"the field on line " + std::to_string(reader.FieldLine()) + " is longer than " +
                         std::to_string(longest) + " bytes",
                     EFBIG};

    const int n = static_cast<int>(records.size());
    for (int row = 1; row <= n; ++row) {
        auto& rec = records[static_cast<std::size_t>(row - 1)];
        table.Set(row, kSymbolColumn, std::move(rec[0]));
        table.Set(row, kSecondFieldColumn, std::move(rec[1]));
        table.Set(row, kWeightColumn, std::move(rec[2]));
    }
    for (int row = n + 1; row <= kMaxElements; ++row) {
        table.Set(row, kSymbolColumn, {});
        table.Set(row, kWeightColumn, {});
    }
    return n;
}

Result<int> LoadDat(const std::string& name, ElementTable& table, PrintSurface& surface)
{
    surface.Cls();
    if (!FileExists(name))
        return Error{"there is no element data file \"" + name + "\"", ENOENT};
    std::vector<char> buffer(kReadBuffer);
    std::ifstream file;
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    errno = 0;
    file.open(name, std::ios::binary);
    if (!file)  // exists but cannot be opened: like a missing one
        return ErrnoError("cannot open the element data file", name, errno != 0 ? errno : EACCES);
    Result<int> n = LoadDatFrom(*file.rdbuf(), table);
    if (n)
        return n;
    if (n.error().code == EIO)
        return Error{"cannot read the element data file \"" + name + "\"", EIO};
    return Error{"cannot use the element data file \"" + name + "\": " + n.error().message, n.error().code};
}

}  // namespace zelk
