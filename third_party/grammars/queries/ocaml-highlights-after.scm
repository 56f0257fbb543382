; Appended to the package's highlights: true and false are booleans, not constants.
(boolean) @boolean
