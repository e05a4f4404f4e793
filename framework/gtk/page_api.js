// Page API; written in framework/gtk.
