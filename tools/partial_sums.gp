# The picture of how far the partial sums of 1 − 1/3 + 1/5 − … lie from π/4:
# run as  gnuplot -e "data='FILE'; picture='FILE.svg'" partial_sums.gp
# with the data of plot_partial_sums. Two panels share the axis of n. Above,
# each sum's distance from π/4, a curve for odd and one for even counts, as
# the exact sums alternate about π/4; its scale is asinh, linear near zero and
# logarithmic beyond, so that the thousands of units at 2^10 and the
# thousandths at 2^31 show on one axis, and its label names it. Below, the
# single-precision sum minus the exact one, the rounding misses added up, for
# odd counts: an even count's differs from its neighbours' by one miss, at
# most half a unit, which the legend says. Both panels have the same margins, so that their
# axes of n line up.

set terminal svg size 880,760 dynamic enhanced name "partial_sums" font "sans,14" background rgb "white"
set output picture
set encoding utf8

set logscale x 2
set xrange [2**10:2**31]
# Every second power of two, 2^20 and 2^24 among them.
set xtics 4
set grid xtics ytics lc rgb "#dddddd"
set arrow 1 from 2**24, graph 0 to 2**24, graph 1 nohead dashtype 2 lc rgb "#555555"

single = "lw 2"
exact = "lw 1.5 dashtype 2"
odd = "lc rgb '#c0392b'"
even = "lc rgb '#2471a3'"

set multiplot layout 2,1 title "How far the sum of n terms lies from π/4" font ",16"
set lmargin 12
set rmargin 3

set tmargin 1
set bmargin 1
set format x ""
set ylabel "sum − π/4, in units of 2^{−24}, asinh scale"
set nonlinear y via asinh(y) inverse sinh(y)
set yrange [-5000:5000]
set ytics ("−1000" -1000, "−100" -100, "−10" -10, "−1" -1, "0" 0, "1" 1, "10" 10, \
           "100" 100, "1000" 1000)
set label 1 "after term 2^{24},\neach term is under\nhalf a unit, and no\nlonger moves the\nsingle-precision sum" \
    at 2**24, graph 0.3 offset 0.8,0 left font ",12"
set key at graph 0.99, graph 0.99 right top Right samplen 3 font ",12" opaque
plot data index 0 using 1:2 with lines @single @odd title "single precision, odd n", \
     data index 1 using 1:2 with lines @single @even title "single precision, even n", \
     data index 0 using 1:3 with lines @exact @odd title "exact, odd n", \
     data index 1 using 1:3 with lines @exact @even title "exact, even n"

unset label 1
unset nonlinear y
set tmargin 0
set bmargin 3
set format x "2^{%L}"
set xlabel "n, the number of terms"
set ylabel "single − exact, in units of 2^{−24}"
set yrange [-20:40]
set ytics ("−20" -20, "−10" -10, "0" 0, "10" 10, "20" 20, "30" 30, "40" 40)
set key at graph 0.99, graph 0.97 right top Right samplen 3 font ",12"
plot data index 0 using 1:4 with lines @single lc rgb "#555555" title "odd n; even n within half a unit", \
     data index 2 using 1:2 with points pt 7 ps 0.8 lc rgb "black" notitle, \
     data index 2 using 1:2:3 with labels left offset 1,0.3 font ",12" notitle

unset multiplot
