#pragma once
// How the process's memory allocator treats large blocks.

namespace zelk {

// Keeps blocks of up to 32 MiB in the heap, and up to 64 MiB of freed heap
// memory in the process, from the start.
//
// The text widget lays a long line out in buffers made anew at each layout
// (a line of 400,000 characters: about 25 MB of them). The C library gives a
// block that big pages of its own from the system and returns them when it
// is freed, so each such layout starts on fresh pages, and their page faults
// took about a fifth of the time of a paste of such a line or an Enter on
// it.
// The library raises these bounds by itself once it has freed a big block,
// but the layout a long line keeps for its paints is freed only when the
// line changes. Set once at the start, before any thread; a no-op where the
// C library has no such setting.
void KeepLargeBlocksInHeap();

}  // namespace zelk
