N <-
3L
y <-
c(1.5, -2.25, 1e-300)
m <-
structure(c(1.5, 2, 3, 4, 5, 6.25), dim = 2:3)
a <-
structure(1:24, dim = 2:4)
k <-
c(7L, -8L)
r <-
1:5
e <-
integer(0)
s <-
0.10000000000000001
big <-
c(Inf, -Inf, NaN, 1e+308)
x.y_z <-
-4.5
