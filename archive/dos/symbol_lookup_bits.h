// How many bits of the stream the real-mode loop looks its literal/length
// symbols up by: 10, a table of 1,024 slots, where the host takes 12. Almost
// every symbol of real archives has a code of 10 bits or fewer (the demo's:
// all but 5,300 of 1.97 million), and a block header then fills a quarter
// of the slots; the few longer codes go down their trees from the table.
// Read by the C++ side and the assembly (archive/dos/decode_run.S).
#pragma once

#define SYMBOL_LOOKUP_BITS 10
