# Quillfield: `make run` builds and starts the program, `make test` builds
# and runs every test. Both install missing Debian packages first.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_FLAGS ?=
PREFIX     ?= /usr/local
DESTDIR    ?=
ICON_SIZES := 48 64 128 256
# Everything `make install` puts under $(DESTDIR)$(PREFIX), and `make uninstall` removes.
INSTALLED  := bin/quillfield bin/quillfield-window share/quillfield/Help.htm share/applications/quillfield.desktop \
              $(foreach s,$(ICON_SIZES),share/icons/hicolor/$(s)x$(s)/apps/quillfield.png)

.PHONY: all setup build run test unit-tests sanitizer-tests smoke-test fuzz bench clean install uninstall

all: build

setup:
	@scripts/setup.sh

$(BUILD)/build.ninja $(BUILD)/Makefile:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)/quillfield $(ARGS)

test: build
	@scripts/test.sh $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

# Installs like any desktop program: the binary, its help page, a menu entry
# and the icon in the hicolor theme (PREFIX, default /usr/local; DESTDIR for packaging).
install: setup $(BUILD)/Makefile
	cmake --build $(BUILD) -j $(JOBS) --target quillfield
	install -D -m 755 $(BUILD)/quillfield "$(DESTDIR)$(PREFIX)/bin/quillfield"
	install -D -m 755 $(BUILD)/quillfield-window "$(DESTDIR)$(PREFIX)/bin/quillfield-window"
	install -D -m 644 Help.htm "$(DESTDIR)$(PREFIX)/share/quillfield/Help.htm"
	sed 's|@BINDIR@|$(PREFIX)/bin|g' desktop/quillfield.desktop.in > $(BUILD)/quillfield.desktop
	install -D -m 644 $(BUILD)/quillfield.desktop "$(DESTDIR)$(PREFIX)/share/applications/quillfield.desktop"
	for s in $(ICON_SIZES); do \
	    install -D -m 644 $(BUILD)/icons/quillfield-$$s.png "$(DESTDIR)$(PREFIX)/share/icons/hicolor/$${s}x$${s}/apps/quillfield.png"; \
	done
	@if [ -z "$(DESTDIR)" ]; then \
	    update-desktop-database -q "$(PREFIX)/share/applications" 2>/dev/null; \
	    gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" 2>/dev/null; true; \
	fi

uninstall:
	rm -f $(foreach f,$(INSTALLED),"$(DESTDIR)$(PREFIX)/$(f)")
	-rmdir "$(DESTDIR)$(PREFIX)/share/quillfield" 2>/dev/null

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
