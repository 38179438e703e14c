# The picture of how far the partial sums of 1 − 1/3 + 1/5 − … lie from π/4:
# run as  gnuplot -e "data='FILE'; picture='FILE.svg'" partial_sums.gp
# with the data of plot_partial_sums. Each sum has two curves, one for odd
# and one for even counts, as the exact sums alternate about π/4.

set terminal svg size 880,520 dynamic enhanced name "partial_sums" font "sans,14" background rgb "white"
set output picture
set encoding utf8

set title "How far the sum of n terms lies from π/4"
set xlabel "n, the number of terms"
set ylabel "sum − π/4, in units of 2^{−24}"
set logscale x 2
set xrange [2**10:2**31]
set format x "2^{%L}"
set xtics 2**3
set mxtics 3
set yrange [-40:40]
set ytics 10
set grid xtics ytics lc rgb "#dddddd"
set key at graph 0.97, graph 0.08 right bottom Right samplen 3

set arrow from 2**24, graph 0 to 2**24, graph 1 nohead dashtype 2 lc rgb "#555555"
set label "n = 2^{24}: from here on, a term\nmoves the single-precision sum\nby less than half a unit" \
    at 2**24, graph 0.93 offset 0.8,0 left font ",12"

single = "lc rgb '#c0392b' lw 2"
exact = "lc rgb '#2471a3' lw 1.5"
plot data index 0 using 1:2 with lines @single title "single-precision sum, as the program adds it", \
     data index 1 using 1:2 with lines @single notitle, \
     data index 0 using 1:3 with lines @exact title "exact partial sum", \
     data index 1 using 1:3 with lines @exact notitle
