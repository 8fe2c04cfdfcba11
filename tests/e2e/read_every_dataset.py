"""Reads every dataset of the HDF5 files named on the command line whole, as a
user's script reads a results file with h5py; prints one line per file, its
name and the number of time slices of each time-extendible dataset
("name times=13 thermalNodesRealData=13 ..."), and ends with exit status 1
after naming a file that does not open or a dataset that cannot be read."""
import sys

import h5py


def main(names):
    failed = False
    for name in names:
        try:
            with h5py.File(name, "r") as f:
                lengths = {}

                def read(path, item):
                    if isinstance(item, h5py.Dataset):
                        data = item[()]
                        if path.startswith("AnalysisSet1/DataGroup1/"):
                            lengths[path.rsplit("/", 1)[1]] = len(data)

                f.visititems(read)
            print(name, " ".join(f"{k}={v}" for k, v in sorted(lengths.items())))
        except Exception as e:  # noqa: BLE001 - every failure is reported
            print(f"{name}: {e}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
