// The log filler makes logs to measure, not to keep: its entries need not
// wait for the disk one by one. These stand in for the C library's syncs in
// that program only; the bytes written are the writer's own.
extern "C" int fdatasync(int) { return 0; }
extern "C" int fsync(int) { return 0; }
