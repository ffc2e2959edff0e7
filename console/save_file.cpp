#include "console/save_file.h"

#include "runtime/files.h"

namespace zelk {

bool TextSave(const std::string& text, std::string* error, const std::string& name)
{
    std::string content;
    content.reserve(text.size() + 2);
    content += text;
    content += "\r\n";
    return WriteFileAtomic(name, content, error);
}

std::string TextLoad(const std::string& name)
{
    if (!FileExists(name))
        return {};
    return ReadWholeFile(name).value_or(std::string());
}

}  // namespace zelk
