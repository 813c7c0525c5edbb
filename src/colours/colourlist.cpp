/*
 * Looks up a stored colour's index in ColourList, scanning from the front.
 */
#include "colours/colourlist.h"

namespace wavelo::colours {

int colourListIndexOf(StoredColour c) {
    for (int i = 0; i < ColourListCount; ++i) {
        if (ColourList[std::size_t(i)].colour == c)
            return i;
    }
    return -1;
}

} // namespace wavelo::colours
