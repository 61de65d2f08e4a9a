# Reads lines "NAME v1 v2 ..." and prints, for each NAME and column, the
# median and range as "NAME col median min max". Used by the bench scripts.
{
    names[$1] = 1
    for (i = 2; i <= NF; ++i) {
        v[$1, i, ++n[$1, i]] = $i
        if (i > cols) cols = i
    }
}
function median(name, col,    k, m, a, j, t) {
    m = n[name, col]
    for (k = 1; k <= m; ++k) a[k] = v[name, col, k]
    for (k = 2; k <= m; ++k) { t = a[k]; for (j = k - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
    lo = a[1]; hi = a[m]
    return (m % 2) ? a[(m + 1) / 2] : (a[m / 2] + a[m / 2 + 1]) / 2
}
END {
    for (name in names)
        for (col = 2; col <= cols; ++col)
            if (n[name, col]) { med = median(name, col); print name, col, med, lo, hi }
}
