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
INSTALLED  := bin/quillfield bin/quillfield-window lib/quillfield/quillfield-sync.so \
              share/quillfield/Help.htm share/applications/quillfield.desktop \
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

# Installs like any desktop program: the binary, the sync's module (which
# quillfield-window loads from ../lib/quillfield/), its help page, a menu entry
# and the icon in the hicolor theme (PREFIX, default /usr/local; DESTDIR for
# packaging). It installs no package and builds nothing: `make build` first.
# With DESTDIR nothing outside it is touched. Without it, the folders it had
# to make are listed in share/quillfield/made-folders, so that `make
# uninstall` removes them again once they are empty, and the desktop's caches
# are refreshed.
ROOT       = $(DESTDIR)$(PREFIX)
MADE_LIST  = share/quillfield/made-folders
INSTALL_FOLDERS := . bin lib lib/quillfield share share/quillfield share/applications share/icons share/icons/hicolor \
              $(foreach s,$(ICON_SIZES),share/icons/hicolor/$(s)x$(s) share/icons/hicolor/$(s)x$(s)/apps)
# Caches the desktop keeps beside what is installed; a folder that holds
# nothing else is still empty to us.
CACHE_FILES := share/applications/mimeinfo.cache share/icons/hicolor/icon-theme.cache
# Refreshes those caches, where the folders and the desktop's tools are
# (only without DESTDIR: a package's scripts do it on the target).
REFRESH_CACHES = if [ -z "$(DESTDIR)" ]; then \
	    if [ -d "$(PREFIX)/share/applications" ] && command -v update-desktop-database >/dev/null; then \
	        update-desktop-database -q "$(PREFIX)/share/applications" || true; fi; \
	    if [ -d "$(PREFIX)/share/icons/hicolor" ] && command -v gtk-update-icon-cache >/dev/null; then \
	        gtk-update-icon-cache -q -t -f "$(PREFIX)/share/icons/hicolor" || true; fi; \
	fi

install:
	@for f in $(BUILD)/quillfield $(BUILD)/quillfield-window $(BUILD)/quillfield-sync.so $(foreach s,$(ICON_SIZES),$(BUILD)/icons/quillfield-$(s).png); do \
	    [ -f "$$f" ] || { echo "make install: $$f is missing: run 'make build' first" >&2; exit 1; }; \
	done
	@made=""; for d in $(INSTALL_FOLDERS); do [ -d "$(ROOT)/$$d" ] || made="$$made $$d"; done; \
	mkdir -p $(foreach d,$(INSTALL_FOLDERS),"$(ROOT)/$(d)"); \
	if [ -z "$(DESTDIR)" ]; then \
	    for d in $$made; do grep -qxF "$$d" "$(ROOT)/$(MADE_LIST)" 2>/dev/null || echo "$$d" >> "$(ROOT)/$(MADE_LIST)"; done; \
	fi
	install -m 755 $(BUILD)/quillfield "$(ROOT)/bin/quillfield"
	install -m 755 $(BUILD)/quillfield-window "$(ROOT)/bin/quillfield-window"
	install -m 644 $(BUILD)/quillfield-sync.so "$(ROOT)/lib/quillfield/quillfield-sync.so"
	install -m 644 Help.htm "$(ROOT)/share/quillfield/Help.htm"
	sed 's|@BINDIR@|$(PREFIX)/bin|g' desktop/quillfield.desktop.in > "$(ROOT)/share/applications/quillfield.desktop"
	chmod 644 "$(ROOT)/share/applications/quillfield.desktop"
	for s in $(ICON_SIZES); do \
	    install -m 644 $(BUILD)/icons/quillfield-$$s.png "$(ROOT)/share/icons/hicolor/$${s}x$${s}/apps/quillfield.png"; \
	done
	@$(REFRESH_CACHES)

uninstall:
	@made=$$(cat "$(ROOT)/$(MADE_LIST)" 2>/dev/null); \
	rm -f $(foreach f,$(INSTALLED),"$(ROOT)/$(f)") "$(ROOT)/$(MADE_LIST)"; \
	rmdir "$(ROOT)/share/quillfield" "$(ROOT)/lib/quillfield" 2>/dev/null; \
	for d in $$(printf '%s\n' $$made | LC_ALL=C sort -r); do \
	    p="$(ROOT)/$$d"; [ "$$d" = . ] && p="$(ROOT)"; \
	    [ -d "$$p" ] || continue; \
	    for c in $(CACHE_FILES); do \
	        if [ "$$(dirname $$c)" = "$$d" ] && [ "$$(ls -A "$$p")" = "$$(basename $$c)" ]; then rm -f "$(ROOT)/$$c"; fi; \
	    done; \
	    rmdir "$$p" 2>/dev/null; \
	done; true
	@$(REFRESH_CACHES)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
