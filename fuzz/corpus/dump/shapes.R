# comment
N <- 2L
y <- c(1.5, -2, Inf, NaN)
m <- structure(c(1, 2, 3, 4, 5, 6), .Dim = c(2, 3))
s <- 3:1
z <- integer(0)
d <- double(2)
"q" <- 1e-3
