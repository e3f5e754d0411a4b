# The package's ProductCode: one per released version, the same in every
# build of that version and another for the next one, so that management
# tools can detect an installed version by it. A name-based UUID (SHA-1) of
# the version in the upgrade code's namespace; docs/installing.md lists the current
# one.
set(AMBRISK_UPGRADE_CODE 8167868A-9BA1-4D06-ABF9-599FFD04AEA9)

function(ambrisk_product_code version out)
  string(UUID code NAMESPACE ${AMBRISK_UPGRADE_CODE} NAME "Norvane Ambrisk ${version}" TYPE SHA1 UPPER)
  set(${out} ${code} PARENT_SCOPE)
endfunction()
