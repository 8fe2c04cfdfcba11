#!/usr/bin/python3
"""Checks the layout and the invariants of a TMD results file.

Usage: tmd_layout_check.py FILE [EXPECTED_TIMES]
Prints the failed checks and exits with status 1 when any fails, else prints
"TMD layout OK" and exits with status 0.
"""
import sys

import h5py
import numpy as np

failures = []


def check(cond, text):
    if not cond:
        failures.append(text)


def attr_text(obj, name, size):
    value = obj.attrs.get(name)
    check(value is not None, f"attribute {name} missing on {obj.name}")
    if value is None:
        return None
    aid = h5py.h5a.open(obj.id, name.encode())
    t = aid.get_type()
    check(isinstance(t, h5py.h5t.TypeStringID), f"attribute {name} is not a string")
    check(t.get_size() == size, f"attribute {name} size {t.get_size()} != {size}")
    check(t.get_strpad() == h5py.h5t.STR_SPACEPAD, f"attribute {name} not space-padded")
    check(t.get_cset() == h5py.h5t.CSET_ASCII, f"attribute {name} not ASCII")
    check(aid.shape == (1,), f"attribute {name} shape {aid.shape} != (1,)")
    buf = np.zeros((1,), dtype=f"S{size}")
    aid.read(buf, mtype=t)
    raw = bytes(buf[0]).ljust(size, b" ")
    check(b"\0" not in raw, f"attribute {name} holds a NUL byte")
    return raw


def dataset_properties(ds, once):
    plist = ds.id.get_create_plist()
    check(plist.get_layout() == h5py.h5d.CHUNKED, f"{ds.name} not chunked")
    filters = [plist.get_filter(i) for i in range(plist.get_nfilters())]
    check(len(filters) == 1 and filters[0][0] == h5py.h5z.FILTER_DEFLATE and tuple(filters[0][2]) == (1,),
          f"{ds.name} filters {filters} are not deflate level 1")
    check(plist.get_fill_time() == h5py.h5d.FILL_TIME_ALLOC, f"{ds.name} fill time not ALLOC")
    space = ds.id.get_space()
    maxdims = space.get_simple_extent_dims(True)
    if once:
        check(tuple(maxdims) == ds.shape, f"{ds.name} max dims {maxdims} != {ds.shape}")
    else:
        check(maxdims[0] == h5py.h5s.UNLIMITED, f"{ds.name} first dimension not unlimited")
        chunk = ds.chunks
        check(chunk[0] == 10, f"{ds.name} chunk {chunk} not 10 slices deep")
        if len(chunk) > 1:
            check(chunk[1] == min(ds.shape[1], 1000), f"{ds.name} chunk {chunk} rows")
        if len(chunk) > 2:
            check(chunk[2] == ds.shape[2], f"{ds.name} chunk {chunk} columns")


def string_type(ds, size):
    t = ds.id.get_type()
    if isinstance(t, h5py.h5t.TypeCompoundID):
        return
    check(isinstance(t, h5py.h5t.TypeStringID), f"{ds.name} is not a string dataset")
    check(t.get_size() == size, f"{ds.name} string size {t.get_size()} != {size}")
    check(t.get_strpad() == h5py.h5t.STR_SPACEPAD, f"{ds.name} not space-padded")


def no_nul(ds):
    if ds.size == 0:
        return
    data = ds[()]
    for v in np.asarray(data).ravel():
        check(b"\0" not in bytes(v), f"{ds.name} holds a NUL byte")


def main():
    name = sys.argv[1]
    expected_times = int(sys.argv[2]) if len(sys.argv) > 2 else None
    f = h5py.File(name, "r")
    check(list(f.keys()) == ["AnalysisSet1"], f"root holds {list(f.keys())}")
    check(attr_text(f, "Description", 24) is not None, "root Description")
    check(attr_text(f, "FileVersion", 5) == b"01.00", "FileVersion is not 01.00")
    a1 = f["AnalysisSet1"]
    for real in ("PAbs", "StefanBoltzmann", "TAbs"):
        aid = h5py.h5a.open(a1.id, real.encode())
        check(aid.get_space().get_simple_extent_type() == h5py.h5s.SCALAR, f"{real} not scalar")
        check(aid.get_type().get_size() == 8 and aid.get_type().get_class() == h5py.h5t.FLOAT, f"{real} not a double")
    attr_text(a1, "Description", 24)
    attr_text(a1, "Date", 17)
    d1 = a1["DataGroup1"]
    attr_text(d1, "Description", 100)
    check(attr_text(d1, "TELKAR_version", 20) == b"2020" + b" " * 16, "TELKAR_version is not 2020 + 16 blanks")
    attr_text(d1, "Time", 8)

    # models compound
    models = a1["models"]
    t = models.id.get_type()
    check(t.get_size() == 2502, f"models record size {t.get_size()}")
    members = [(t.get_member_name(i).decode(), t.get_member_offset(i), t.get_member_type(i).get_size())
               for i in range(t.get_nmembers())]
    check(members == [("modelName", 0, 24), ("parentId", 24, 4), ("modelPath", 28, 2474)], f"models members {members}")
    dataset_properties(models, True)
    for key in ("userConstantsReal", "userConstantsInteger", "userConstantsString"):
        if key in a1:
            t = a1[key].id.get_type()
            members = [(t.get_member_name(i).decode(), t.get_member_offset(i), t.get_member_type(i).get_size())
                       for i in range(t.get_nmembers())]
            check(t.get_size() == 22 and members == [("name", 0, 18), ("modelId", 18, 4)],
                  f"{key} members {members}")

    times = d1["times"][()]
    if expected_times is not None:
        check(len(times) == expected_times, f"{len(times)} times, expected {expected_times}")
    check(all(np.diff(times) > 0), f"times do not increase strictly: {times}")
    for key, ds in d1.items():
        dataset_properties(ds, False)
        check(ds.shape[0] == len(times), f"{key} has {ds.shape[0]} slices, times {len(times)}")
        if ds.dtype.kind == "S":
            no_nul(ds)
    for key, ds in a1.items():
        if isinstance(ds, h5py.Dataset):
            dataset_properties(ds, True)
            if ds.dtype.kind == "S":
                no_nul(ds)

    # name lists match the columns; string sizes
    nt = a1["thermalNodes"].shape[0] if "thermalNodes" in a1 else 0
    nf = a1["fluidNodes"].shape[0] if "fluidNodes" in a1 else 0
    for kind, rows in (("thermal", nt), ("fluid", nf)):
        for value in ("Real", "String", "Integer"):
            names = f"{kind}Nodes{value}Attributes"
            data = f"{kind}Nodes{value}Data"
            check((names in a1) == (data in d1), f"{names} and {data} exist together")
            if names in a1 and data in d1:
                string_type(a1[names], 32)
                check(d1[data].shape[1:] == (rows, a1[names].shape[0]), f"{data} shape {d1[data].shape}")
        if rows:
            check(f"{kind}NodesStringData" in d1, f"{kind}NodesStringData missing")
            string_type(d1[f"{kind}NodesStringData"], 24)
    for key, count in (("controlConstantsReal", 49), ("controlConstantsInteger", 25), ("controlConstantsString", 16)):
        if key in a1:
            string_type(a1[key], 6)
            check(a1[key].shape == (count,), f"{key} shape")
            check(d1[key + "Data"].shape[1:] == (count,), f"{key}Data shape")
    if "controlConstantsStringData" in d1:
        string_type(d1["controlConstantsStringData"], 132)
    for key in ("Real", "Integer", "String"):
        if "userConstants" + key in a1:
            check(d1["userConstants" + key + "Data"].shape[1:] == a1["userConstants" + key].shape,
                  f"userConstants{key}Data shape")

    # conductor rows and activities
    nsub = models.shape[0]
    for kind in ("GL", "GR", "GF", "GV", "M_GP"):
        key = "conductors" + kind
        if key not in a1:
            continue
        rows = a1[key][()]
        check(rows.shape[1] == 4, f"{key} has {rows.shape[1]} columns")
        for r in rows:
            for ref in r[:2]:
                check(ref != 0 and (ref <= nt if ref > 0 else -ref <= nf) or (nt == 0 and nf == 0 and ref != 0),
                      f"{key} row {r} references a node outside the lists")
            check(r[2] >= 1, f"{key} row {r} parallel number")
            check(1 <= r[3] <= nsub, f"{key} row {r} submodel")
        data_keys = ["conductorDataM", "conductorDataGP"] if kind == "M_GP" else ["conductorData" + kind]
        for dk in data_keys:
            if dk in d1:
                check(d1[dk].shape[1:] == (rows.shape[0], 2), f"{dk} shape {d1[dk].shape}")
                acts = d1[dk][()][..., 1]
                check(np.all((acts == 1.0) | (acts == -2.0)), f"{dk} activity codes {acts}")
    if failures:
        for text in failures:
            print("FAILED:", text)
        return 1
    print("TMD layout OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
