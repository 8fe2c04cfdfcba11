// The file driver the results files are written through: a POSIX file, as
// the HDF5 library's default driver keeps it, whose writes are held in
// memory until the library flushes the file and are then put into the file
// in an order that leaves it readable at every moment, so that a run killed
// at any moment leaves a file that reads as it was after its last complete
// flush, or after this one:
//
//   1. the file is first made as long as the flush's end of allocated space
//      (the new space holds zeros and nothing refers to it yet);
//   2. the superblock (its end of allocated space) then covers the new space;
//   3. the writes to space allocated since the last flush (new chunks, new
//      index nodes), which nothing on disk refers to yet;
//   4. the writes in place over what the file held: raw data, then index
//      nodes from the root down (a node that is split refers to its new
//      sibling only after the sibling is there, and gives up the entries it
//      hands over only after its parent leads to them), and last the object
//      headers, whose extents make a dataset's new slice visible;
//   5. the file cut to the end of allocated space, if the library asks so.
//
// The order holds against a kill between two writes. It does not make a
// write that overwrites what an earlier state of the file refers to safe:
// the results writer never asks for one (tmd_write.cpp writes its chunks
// unfiltered, in place, and frees no space). The library's metadata write
// accumulator is off (the driver does not offer it), so that every write
// reaching the driver is one object of a known kind; the file's layout is
// the default driver's. Reads see the held writes.
#pragma once

#include <hdf5.h>

namespace tna {

// Makes the file access property list use the ordered driver; a negative
// status when the library refuses it.
herr_t tmd_use_ordered_driver(hid_t fapl);

}  // namespace tna
