# The program's icon in the hicolor theme: size, then the picture drawn at
# that size under resources/icons/.
set(OMP_ICON_SIZES 16 22 24 32 48 64 128 256)
set(OMP_ICON_SCALABLE orvids-media-player.svg)
