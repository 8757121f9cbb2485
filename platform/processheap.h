#ifndef PROCESSHEAP_H
#define PROCESSHEAP_H

// The C library's heap, set for a program that decodes large pictures on
// many threads, so what the player frees goes back to the system.
namespace ProcessHeap {

// Called first in main, before any thread starts.
void bound();

} // namespace ProcessHeap

#endif // PROCESSHEAP_H
