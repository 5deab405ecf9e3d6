# Writes the page's worker (SITE/sw.js) from TEMPLATE: the list of the site's files it keeps at
# once, those it keeps once the page has fetched them (the clip muxer and the model converter,
# which most visits never load), and a cache version that is a hash of their names and contents, so that any change to the
# built page makes a new worker and a new cache. Run as a script once the site is complete:
#   cmake -DSITE=build/web/site -DTEMPLATE=web/sw.js -P service_worker.cmake
file(GLOB_RECURSE names RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM names sw.js)
list(SORT names)
set(digests "")
set(quoted "")
foreach(name IN LISTS names)
    file(SHA256 ${SITE}/${name} digest)
    string(APPEND digests "${name} ${digest}\n")
    list(APPEND quoted "'${name}'")
endforeach()
string(SHA256 cache_version "${digests}")
string(SUBSTRING ${cache_version} 0 16 cache_version)
set(later_files "'muxer.js'" "'convert.js'" "'convert-worker.js'" "'convert.css'" "'converter.js'" "'converter.wasm'")
list(REMOVE_ITEM quoted ${later_files})
list(JOIN later_files ", " later_files)
list(JOIN quoted ", " cached_files)
set(cached_files "[${cached_files}]")
set(later_files "[${later_files}]")
configure_file(${TEMPLATE} ${SITE}/sw.js @ONLY)
