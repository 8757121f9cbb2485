#include "platform/processheap.h"

#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ProcessHeap {

void bound()
{
#ifdef __GLIBC__
    // A block this large or larger is mapped on its own and unmapped when
    // freed. glibc raises the limit to each large block freed (up to 32 MB),
    // after which the pictures (12 MB at 4K, 33 MB as RGB) are carved from
    // the decoders' threads' arenas, and the pages freed inside them stay
    // with the process: the editor grew by 0.6 GB with every play of a 4K
    // video. Set, the limit stays where glibc starts it.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

} // namespace ProcessHeap
