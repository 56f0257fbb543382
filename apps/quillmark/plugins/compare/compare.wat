;; The compare plugin's module. Its one command holds the compare capability, which the editor
;; carries out itself, so this export is never run; it only has to exist for the manifest's
;; command, and it fails the run if a host ever does call it.
(module
  (memory (export "memory") 1)
  (func (export "compare") (result i32) (i32.const 1)))
