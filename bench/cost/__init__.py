# What the panel and its station log cost, measured from the outside: the
# programs' command lines, their files and /proc. Run by scripts/measure-cost.
