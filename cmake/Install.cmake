# Install rules: the program folder under lib/orvids-media-player, the
# launcher, desktop entry, icons and metadata.
