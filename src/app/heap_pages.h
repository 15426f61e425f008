// heap_pages.h - the runner process's heap backed by large pages where the system offers them.
#pragma once

// Grows the C runtime's heap by a generous reserve now and asks the system to back the reserve with
// large pages as it is first written; the memory manager's pool pages come from such regions too.
// Call once, first thing in the process (the runner programs call it before their static
// constructors); a system without large pages (or a sanitizer build, whose
// allocator does not use this heap) leaves the heap as it is.
void HeapPages_Reserve();
