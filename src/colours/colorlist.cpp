/*
 * Looks up a colour's index in ColorList by scanning from the front.
 */
#include "colours/colorlist.h"

namespace wavelo::colours {

int ColorListIndexOf(TColor c) {
    for (int i = 0; i < ColorListCount; ++i) {
        if (ColorList[std::size_t(i)].Color == c)
            return i;
    }
    return -1;
}

} // namespace wavelo::colours
