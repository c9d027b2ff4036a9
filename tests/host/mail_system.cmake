# Included by the scripts of exporthost that send through vim32:
# mail_system(CONFIG) empties WORK and makes CONFIG (JSON text) the vim32
# configuration there, WORK/vim32.json, named by VIM32_CONFIG.
function(mail_system config)
  file(REMOVE_RECURSE "${WORK}")
  file(MAKE_DIRECTORY "${WORK}")
  file(WRITE "${WORK}/vim32.json" "${config}")
  set(ENV{VIM32_CONFIG} "${WORK}/vim32.json")
endfunction()
