# For the bench scripts to source. median [FORMAT]: the median of the numbers on standard input, one a
# line ("inf" sorts last), printed with printf's FORMAT (default %s): the middle one of an odd count, the
# lower of the two middle ones of an even count.
median() { sort -g | awk -v format="${1:-%s}" '{ v[NR] = $1 } END { printf format, v[int((NR + 1) / 2)] }'; }
