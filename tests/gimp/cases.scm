; Script-Fu helpers of the GIMP plug-in's tests (run_gimp_tests.sh loads this file into a batch):
; load a PNG, select, run the procedure in a run mode, save the result, and write the selection as
; a grey PNG of its own values for zelfire's --mask.

(define (zel-load path)
  (car (gimp-file-load RUN-NONINTERACTIVE path path)))

(define (zel-drawable img)
  (car (gimp-image-get-active-drawable img)))

; PNG with the colours of transparent pixels kept, so that no byte is lost to the format.
(define (zel-save img path)
  (file-png-save2 RUN-NONINTERACTIVE img (zel-drawable img) path path 0 1 0 0 0 0 0 0 1))

(define (zel-select img kind x y w h)
  (gimp-context-set-antialias TRUE)
  (gimp-context-set-feather FALSE)
  (cond ((equal? kind "rect") (gimp-image-select-rectangle img CHANNEL-OP-REPLACE x y w h))
        ((equal? kind "ellipse") (gimp-image-select-ellipse img CHANNEL-OP-REPLACE x y w h))))

; The selection's values as they are (coverage 0 to 255): pasted into a grey image of linear
; 8-bit precision, whose PNG holds them without a conversion.
(define (zel-save-selection img path)
  (let* ((w (car (gimp-image-width img)))
         (h (car (gimp-image-height img)))
         (grey (car (gimp-image-new w h GRAY)))
         (layer 0))
    (gimp-image-convert-precision grey PRECISION-U8-LINEAR)
    (set! layer (car (gimp-layer-new grey w h GRAY-IMAGE "selection" 100 LAYER-MODE-NORMAL)))
    (gimp-image-insert-layer grey layer 0 0)
    (gimp-context-set-foreground '(0 0 0))
    (gimp-drawable-fill layer FILL-FOREGROUND)
    (gimp-edit-copy (car (gimp-image-get-selection img)))
    (gimp-floating-sel-anchor (car (gimp-edit-paste layer FALSE)))
    (file-png-save2 RUN-NONINTERACTIVE grey layer path path 0 1 0 0 0 0 0 0 0)
    (gimp-image-delete grey)))

; One run of the procedure on IN, the result saved to OUT (and the selection to OUT.mask.png).
(define (zel-case in out kind x y w h mode preset settings)
  (let* ((img (zel-load in))
         (drawable (zel-drawable img)))
    (zel-select img kind x y w h)
    (if (not (equal? kind "none")) (zel-save-selection img (string-append out ".mask.png")))
    (plug-in-zel-fire mode img drawable preset settings)
    (zel-save img out)
    (gimp-image-delete img)))

; A greyscale or indexed image, or a layer group: the procedure must refuse it with its message
; (the batch command fails with it) and leave the image alone.
(define (zel-refused in kind)
  (let* ((img (zel-load in))
         (drawable (zel-drawable img)))
    (cond ((equal? kind "grey") (gimp-image-convert-grayscale img))
          ((equal? kind "indexed")
           (gimp-image-convert-indexed img CONVERT-DITHER-NONE CONVERT-PALETTE-GENERATE 16 FALSE FALSE ""))
          ((equal? kind "group")
           (set! drawable (car (gimp-layer-group-new img)))
           (gimp-image-insert-layer img drawable 0 0)))
    (if (not (equal? kind "group")) (set! drawable (zel-drawable img)))
    (plug-in-zel-fire RUN-NONINTERACTIVE img drawable "" "")
    (gimp-message (string-append "zel-accepted " kind))))

; Where the procedure sits and what it works on.
; (The query searches the menu paths.)
(define (zel-registration)
  (let ((found (gimp-plugins-query "ZEL Fire")))
    (gimp-message (string-append "zel-procedure " (car (list-ref found 11))))
    (gimp-message (string-append "zel-menu " (car (list-ref found 1))))
    (gimp-message (string-append "zel-types " (car (list-ref found 7))))))

; A run that is cancelled (GIMP ends the plug-in when its progress is cancelled; the test ends it
; the same way): the call fails, and the image stays as it was.
(define (zel-cancelled in out settings)
  (let ((img (zel-load in)))
    (gimp-message
      (catch "zel-stopped"
        (begin (plug-in-zel-fire RUN-NONINTERACTIVE img (zel-drawable img) "" settings) "zel-finished")))
    (zel-save img out)
    (gimp-image-delete img)))

; Undo: the image shown in a window of GIMP's own, set on fire, then waited for until a Ctrl+Z in
; that window (sent by the test) has made it clean again, and saved. The wait is long: the test
; ends GIMP when no Ctrl+Z makes the image clean.
(define (zel-undo in out)
  (let* ((img (zel-load in))
         (shown (car (gimp-display-new img))))
    (gimp-image-clean-all img)
    (plug-in-zel-fire RUN-NONINTERACTIVE img (zel-drawable img) "" "sparks=1")
    (gimp-displays-flush)
    (let wait ((n 0))
      (if (and (< n 10000000) (= 1 (car (gimp-image-is-dirty img))))
          (wait (+ n 1))))
    (zel-save img out)
    (gimp-display-delete shown)))
