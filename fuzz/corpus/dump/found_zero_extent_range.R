N <-
structure(c(), dim = 40003:00)
