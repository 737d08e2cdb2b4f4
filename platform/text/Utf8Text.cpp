#include "platform/text/Utf8Text.h"

namespace platform
{
bool isWellFormedUtf8(const char* bytes, std::size_t size)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < size;)
    {
        const unsigned lead = b[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        std::size_t extra = 0;
        unsigned value = 0, least = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            extra = 1, value = lead & 0x1F, least = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            extra = 2, value = lead & 0x0F, least = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            extra = 3, value = lead & 0x07, least = 0x10000;
        else
            return false;
        if (size - i - 1 < extra)
            return false;
        for (std::size_t k = 1; k <= extra; ++k)
        {
            if ((b[i + k] & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (b[i + k] & 0x3F);
        }
        if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}
} // namespace platform
