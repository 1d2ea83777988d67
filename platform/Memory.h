// What the program asks of the memory allocator.
#pragma once

namespace tavora {

// Gives the pages of freed memory that the allocator keeps for later use
// back to the system. Called when a page or a document closes: the freed
// room of a long text lies between blocks still in use, where the allocator
// would hold it for as long as the program runs.
void ReturnFreedMemory();

}  // namespace tavora
