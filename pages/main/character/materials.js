// Material preparation: the body/purple colour correction of characters that ask for
// it, and the drawing rules of transparent materials.

const BODY = 'MAT_Lumo_Body_Game';
const PURPLE = new Set(['MAT_Lumo_Accent_Purple', 'MAT_Lumo_Tail_Purple']);

/** The colour-correction code inserted right after the base-colour texture is applied. */
export function colorCorrection(kind) {
  const body = kind === 'body' ? '1.0' : '0.0';
  const purple = kind === 'body'
    ? 'smoothstep( 0.015, 0.06, diffuseColor.r - diffuseColor.g ) * smoothstep( 0.015, 0.06, diffuseColor.b - diffuseColor.g )'
    : '1.0';
  return `
  {
    float lumoPurple = ${purple};
    float lumoBlue = ${body} * smoothstep( 0.02, 0.10, diffuseColor.b - diffuseColor.r ) * smoothstep( 0.01, 0.06, diffuseColor.g - diffuseColor.r );
    diffuseColor.rgb *= mix( 1.0, 1.75, lumoBlue );
    float lumoLuma = dot( diffuseColor.rgb, vec3( 0.2126, 0.7152, 0.0722 ) );
    vec3 lumoSoft = mix( vec3( lumoLuma ), diffuseColor.rgb, 0.45 ) * 1.85;
    diffuseColor.rgb = mix( diffuseColor.rgb, lumoSoft, lumoPurple );
  }`;
}

function correct(material, kind) {
  const previous = material.onBeforeCompile;
  material.onBeforeCompile = (shader, renderer) => {
    previous.call(material, shader, renderer);
    shader.fragmentShader = shader.fragmentShader.replace('#include <map_fragment>', `#include <map_fragment>\n${colorCorrection(kind)}`);
  };
  const key = `lumo-color-v3-${kind}`;
  material.customProgramCacheKey = () => key;
  material.needsUpdate = true;
}

/**
 * Collects the standard materials of `root` once, applies the colour correction when
 * `legacyBodyCorrection` is set, and sets the transparent-material rules. Returns them.
 */
export function prepareMaterials(root, legacyBodyCorrection) {
  const materials = [];
  const seen = new Set();
  root.traverse((object) => {
    if (!object.isMesh) return;
    const list = Array.isArray(object.material) ? object.material : [object.material];
    for (const material of list) {
      if (!material?.isMeshStandardMaterial) continue;
      if (material.transparent) {
        material.depthWrite = false;
        material.alphaTest = 0.02;
        object.renderOrder = 1;
      }
      if (seen.has(material)) continue;
      seen.add(material);
      materials.push(material);
      if (legacyBodyCorrection) {
        if (material.name === BODY) correct(material, 'body');
        else if (PURPLE.has(material.name)) correct(material, 'purple');
      }
    }
  });
  return materials;
}
