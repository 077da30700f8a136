<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>AppController</name>
    <message>
        <source>the render of %1</source>
        <translation>le rendu de %1</translation>
    </message>
    <message>
        <source>Save cancelled; the existing file was kept</source>
        <translation>Enregistrement annulé&#xa0;; le fichier existant a été conservé</translation>
    </message>
    <message>
        <source>Save cancelled; nothing was written</source>
        <translation>Enregistrement annulé&#xa0;; rien n’a été écrit</translation>
    </message>
    <message>
        <source>%1: cannot write (%2)</source>
        <translation>%1&#xa0;: écriture impossible (%2)</translation>
    </message>
    <message>
        <source>%1: not enough memory for the photo</source>
        <translation>%1&#xa0;: mémoire insuffisante pour la photo</translation>
    </message>
    <message>
        <source>%1: the file could not be decoded</source>
        <translation>%1&#xa0;: le fichier n’a pas pu être décodé</translation>
    </message>
    <message>
        <source>%1: a photo of %2 x %3 pixels is too narrow to show (its preview would be %4 x %5 pixels)</source>
        <translation>%1&#xa0;: une photo de %2 × %3 pixels est trop étroite pour être affichée (son aperçu ferait %4 × %5 pixels)</translation>
    </message>
    <message>
        <source>Cannot open photo</source>
        <translation>Impossible d’ouvrir la photo</translation>
    </message>
    <message>
        <source>%1: a save is in progress; open the photo once it has ended</source>
        <translation>%1&#xa0;: un enregistrement est en cours&#xa0;; ouvrez la photo une fois celui-ci terminé</translation>
    </message>
    <message>
        <source>%1: not enough memory for the preview</source>
        <translation>%1&#xa0;: mémoire insuffisante pour l’aperçu</translation>
    </message>
    <message>
        <source>Cannot render preview</source>
        <translation>Impossible de calculer l’aperçu</translation>
    </message>
    <message>
        <source>%1: not enough memory to render the photo at %2 x %3 pixels</source>
        <translation>%1&#xa0;: mémoire insuffisante pour calculer la photo en %2 × %3 pixels</translation>
    </message>
    <message>
        <source>Cannot save photo</source>
        <translation>Impossible d’enregistrer la photo</translation>
    </message>
    <message>
        <source>%1: a file of that name exists already; choose another name</source>
        <translation>%1&#xa0;: un fichier de ce nom existe déjà&#xa0;; choisissez un autre nom</translation>
    </message>
    <message>
        <source>%1: cannot save into this folder (%2)</source>
        <translation>%1&#xa0;: impossible d’enregistrer dans ce dossier (%2)</translation>
    </message>
    <message>
        <source>%1: the region %2,%3,%4,%5 is not inside the photo, which is %6 x %7 pixels</source>
        <translation>%1 : la zone %2,%3,%4,%5 n’est pas dans la photo, qui mesure %6 x %7 pixels</translation>
    </message>
    <message>
        <source>Passed over: %1</source>
        <translation>Ignorées : %1</translation>
    </message>
    <message>
        <source>No photo after %1 in its folder</source>
        <translation>Aucune photo après %1 dans son dossier</translation>
    </message>
    <message>
        <source>No photo before %1 in its folder</source>
        <translation>Aucune photo avant %1 dans son dossier</translation>
    </message>
    <message>
        <source>No photo after %1 in its folder could be opened: %2</source>
        <translation>Aucune photo après %1 dans son dossier n’a pu être ouverte : %2</translation>
    </message>
    <message>
        <source>No photo before %1 in its folder could be opened: %2</source>
        <translation>Aucune photo avant %1 dans son dossier n’a pu être ouverte : %2</translation>
    </message>
    <message>
        <source>Cannot import preset</source>
        <translation>Impossible d’importer le préréglage</translation>
    </message>
    <message>
        <source>Imported the preset “%1” into %2</source>
        <translation>Préréglage « %1 » importé dans %2</translation>
    </message>
    <message>
        <source>Cannot export preset</source>
        <translation>Impossible d’exporter le préréglage</translation>
    </message>
    <message>
        <source>Exported the preset “%1” to %2</source>
        <translation>Préréglage « %1 » exporté vers %2</translation>
    </message>
    <message>
        <source>%1: not enough memory for the render at %2</source>
        <translation>%1&#xa0;: mémoire insuffisante pour l’image à la taille %2</translation>
    </message>
    <message>
        <source>The look saved was not remembered: %1</source>
        <translation>Le look enregistré n’a pas été mémorisé : %1</translation>
    </message>
    <message>
        <source>Cannot apply the look</source>
        <translation>Impossible d’appliquer le look</translation>
    </message>
    <message>
        <source>Applied the look of %1 (%2)</source>
        <translation>Look de %1 appliqué (%2)</translation>
    </message>
    <message>
        <source>Cannot restore the look</source>
        <translation>Impossible de rétablir le look</translation>
    </message>
    <message>
        <source>Restored the look %1 was last saved with (%2)</source>
        <translation>Look de la dernière sauvegarde de %1 rétabli (%2)</translation>
    </message>
</context>
<context>
    <name>Bleach</name>
    <message>
        <source>Bleach</source>
        <translation>Bleach</translation>
    </message>
    <message>
        <source>Strength of the first texture layer</source>
        <translation>Intensité du premier calque de texture</translation>
    </message>
    <message>
        <source>Colour of the first texture layer</source>
        <translation>Couleur du premier calque de texture</translation>
    </message>
    <message>
        <source>Strength of the second texture layer</source>
        <translation>Intensité du second calque de texture</translation>
    </message>
    <message>
        <source>Colour of the second texture layer</source>
        <translation>Couleur du second calque de texture</translation>
    </message>
    <message>
        <source>How strongly the photo is toned</source>
        <translation>Intensité du virage de la photo</translation>
    </message>
    <message>
        <source>The tone colour</source>
        <translation>La couleur du virage</translation>
    </message>
    <message>
        <source>How much the photo fades towards the paper</source>
        <translation>À quel point la photo s’estompe vers le papier</translation>
    </message>
    <message>
        <source>Bleaching amount</source>
        <translation>Intensité du blanchiment</translation>
    </message>
    <message>
        <source>Texture amount</source>
        <translation>Intensité de la texture</translation>
    </message>
    <message>
        <source>Outline strength</source>
        <translation>Intensité du contour</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Merge the layers normally</source>
        <translation>Fusionner les calques normalement</translation>
    </message>
    <message>
        <source>Layered</source>
        <translation>Superposé</translation>
    </message>
    <message>
        <source>Merge the layers one over the other</source>
        <translation>Superposer les calques les uns sur les autres</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Back to the look&apos;s defaults</source>
        <translation>Revenir aux valeurs par défaut du look</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Close the controls and keep the values</source>
        <translation>Fermer les réglages et garder les valeurs précédentes</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply and render the preview</source>
        <translation>Appliquer et calculer l’aperçu</translation>
    </message>
</context>
<context>
    <name>BusySpinner</name>
    <message>
        <source>Rendering the preview</source>
        <translation>Calcul de l’aperçu</translation>
    </message>
</context>
<context>
    <name>ColourWell</name>
    <message>
        <source>Choose a colour</source>
        <translation>Choisir une couleur</translation>
    </message>
</context>
<context>
    <name>DocumentView</name>
    <message>
        <source>Fit (%1 %)</source>
        <translation>Ajusté (%1 %)</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>EffectPanelController</name>
    <message>
        <source>This panel is missing.</source>
        <translation>Ce panneau est manquant.</translation>
    </message>
    <message>
        <source>Type a value and press Enter</source>
        <translation>Saisissez une valeur et appuyez sur Entrée</translation>
    </message>
    <message>
        <source>%1: type a value and press Enter</source>
        <translation>%1&#xa0;: saisissez une valeur et appuyez sur Entrée</translation>
    </message>
</context>
<context>
    <name>ExportSize</name>
    <message>
        <source>long edge %1: give a whole number of pixels, 1 or more</source>
        <translation>grand côté %1 : indiquez un nombre entier de pixels, 1 ou plus</translation>
    </message>
    <message>
        <source>scale %1: give a percentage above 0 and at most 100 (a render is never enlarged)</source>
        <translation>échelle %1 : indiquez un pourcentage supérieur à 0 et au plus 100 (un rendu n’est jamais agrandi)</translation>
    </message>
</context>
<context>
    <name>FloatingPanel</name>
    <message>
        <source>Adjust</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Textures</source>
        <translation>Textures</translation>
    </message>
    <message>
        <source>Borders</source>
        <translation>Bordures</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Préréglages</translation>
    </message>
    <message>
        <source>Save as Preset…</source>
        <translation>Enregistrer comme préréglage…</translation>
    </message>
    <message>
        <source>Keep the current look as a preset (Ctrl+Shift+S)</source>
        <translation>Garder le look actuel comme préréglage (Ctrl+Maj+S)</translation>
    </message>
</context>
<context>
    <name>GenericEffectController</name>
    <message>
        <source>A preset needs a name.</source>
        <translation>Un préréglage doit avoir un nom.</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be used as a preset name.</source>
        <translation>«&#xa0;%1&#xa0;» ne peut pas servir de nom de préréglage.</translation>
    </message>
    <message>
        <source>The preset name &quot;%1&quot; may not contain &apos;/&apos;, &apos;\&apos; or a NUL character.</source>
        <translation>Le nom de préréglage «&#xa0;%1&#xa0;» ne peut contenir ni «&#xa0;/&#xa0;», ni «&#xa0;\&#xa0;», ni caractère NUL.</translation>
    </message>
    <message>
        <source>Could not save the preset &quot;%1&quot; to %2: %3</source>
        <translation>Impossible d’enregistrer le préréglage «&#xa0;%1&#xa0;» dans %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>write failed</source>
        <translation>échec de l’écriture</translation>
    </message>
    <message>
        <source>The preset &quot;%1&quot; was saved, but its picture %2 could not be written: %3</source>
        <translation>Le préréglage «&#xa0;%1&#xa0;» a été enregistré, mais sa vignette %2 n’a pas pu être écrite&#xa0;: %3</translation>
    </message>
</context>
<context>
    <name>GenericImageList</name>
    <message>
        <source>None</source>
        <translation>Aucune</translation>
    </message>
    <message>
        <source>%1 (refused: %2)</source>
        <translation>%1 (refusé : %2)</translation>
    </message>
    <message>
        <source>Add a border of your own (a PNG file with transparency)…</source>
        <translation>Ajouter votre propre bordure (un fichier PNG avec transparence)…</translation>
    </message>
    <message>
        <source>Add a texture of your own (a JPEG or PNG file)…</source>
        <translation>Ajouter votre propre texture (un fichier JPEG ou PNG)…</translation>
    </message>
    <message>
        <source>Add a Border</source>
        <translation>Ajouter une bordure</translation>
    </message>
    <message>
        <source>Add a Texture</source>
        <translation>Ajouter une texture</translation>
    </message>
    <message>
        <source>PNG pictures (*.png *.PNG)</source>
        <translation>Images PNG (*.png *.PNG)</translation>
    </message>
    <message>
        <source>%1: a border is a PNG file (.png)</source>
        <translation>%1 : une bordure est un fichier PNG (.png)</translation>
    </message>
    <message>
        <source>%1: a texture is a JPEG or PNG file (.jpg or .png)</source>
        <translation>%1 : une texture est un fichier JPEG ou PNG (.jpg ou .png)</translation>
    </message>
    <message>
        <source>%1: not a picture that can be used (%2)</source>
        <translation>%1 : pas une image utilisable (%2)</translation>
    </message>
    <message>
        <source>it cannot be read</source>
        <translation>illisible</translation>
    </message>
    <message>
        <source>%1: the folder cannot be made</source>
        <translation>%1 : impossible de créer le dossier</translation>
    </message>
    <message>
        <source>%1: could not be copied into %2</source>
        <translation>%1 : copie impossible dans %2</translation>
    </message>
    <message>
        <source>Pictures (*.jpg *.JPG *.png *.PNG)</source>
        <translation>Images (*.jpg *.JPG *.png *.PNG)</translation>
    </message>
</context>
<context>
    <name>GenericImageListSelect</name>
    <message>
        <source>Clear all marks</source>
        <translation>Effacer toutes les marques</translation>
    </message>
</context>
<context>
    <name>GridKeyNavigator</name>
    <message>
        <source>&amp;Apply “%1”</source>
        <translation>&amp;Appliquer « %1 »</translation>
    </message>
    <message>
        <source>&amp;Delete “%1”…</source>
        <translation>&amp;Supprimer « %1 »…</translation>
    </message>
    <message>
        <source>&amp;Export “%1”…</source>
        <translation>&amp;Exporter « %1 »…</translation>
    </message>
</context>
<context>
    <name>Grunge</name>
    <message>
        <source>Grunge</source>
        <translation>Grunge</translation>
    </message>
    <message>
        <source>Strength of the first texture layer</source>
        <translation>Intensité du premier calque de texture</translation>
    </message>
    <message>
        <source>Colour of the first texture layer</source>
        <translation>Couleur du premier calque de texture</translation>
    </message>
    <message>
        <source>Strength of the second texture layer</source>
        <translation>Intensité du second calque de texture</translation>
    </message>
    <message>
        <source>Colour of the second texture layer</source>
        <translation>Couleur du second calque de texture</translation>
    </message>
    <message>
        <source>How strongly the photo is toned</source>
        <translation>Intensité du virage de la photo</translation>
    </message>
    <message>
        <source>The tone colour</source>
        <translation>La couleur du virage</translation>
    </message>
    <message>
        <source>How much the photo fades towards the paper</source>
        <translation>À quel point la photo s’estompe vers le papier</translation>
    </message>
    <message>
        <source>Posterize amount</source>
        <translation>Intensité de la postérisation</translation>
    </message>
    <message>
        <source>Texture amount</source>
        <translation>Intensité de la texture</translation>
    </message>
    <message>
        <source>Outline strength</source>
        <translation>Intensité du contour</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Merge the layers normally</source>
        <translation>Fusionner les calques normalement</translation>
    </message>
    <message>
        <source>Layered</source>
        <translation>Superposé</translation>
    </message>
    <message>
        <source>Merge the layers one over the other</source>
        <translation>Superposer les calques les uns sur les autres</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Back to the look&apos;s defaults</source>
        <translation>Revenir aux valeurs par défaut du look</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Close the controls and keep the values</source>
        <translation>Fermer les réglages et garder les valeurs précédentes</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply and render the preview</source>
        <translation>Appliquer et calculer l’aperçu</translation>
    </message>
</context>
<context>
    <name>HistogramView</name>
    <message>
        <source>Shadows %1 %  ·  Highlights %2 %</source>
        <translation>Ombres %1 %  ·  Hautes lumières %2 %</translation>
    </message>
</context>
<context>
    <name>LookBatch</name>
    <message>
        <source>%1: is one of the photos and is never overwritten</source>
        <translation>%1&#xa0;: est l’une des photos et n’est jamais écrasé</translation>
    </message>
    <message>
        <source>%1: the output of an earlier photo has that name</source>
        <translation>%1&#xa0;: le résultat d’une photo précédente porte ce nom</translation>
    </message>
    <message>
        <source>%1: exists, made with these settings</source>
        <translation>%1&#xa0;: existe déjà, créé avec ces réglages</translation>
    </message>
    <message>
        <source>%1: exists but %2; it is replaced only with Replace existing files</source>
        <translation>%1&#xa0;: existe mais %2&#xa0;; il n’est remplacé qu’avec «&#xa0;Remplacer les fichiers existants&#xa0;»</translation>
    </message>
    <message>
        <source>%1: is a folder</source>
        <translation>%1&#xa0;: est un dossier</translation>
    </message>
    <message>
        <source>%1: is not a regular file</source>
        <translation>%1&#xa0;: n’est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>no such look</source>
        <translation>ce look n’existe pas</translation>
    </message>
    <message>
        <source>not started: the batch was cancelled</source>
        <translation>non commencé&#xa0;: le lot a été annulé</translation>
    </message>
    <message>
        <source>cancelled; nothing was written</source>
        <translation>annulé&#xa0;; rien n’a été écrit</translation>
    </message>
    <message>
        <source>%1: a file of that name was made meanwhile; it was kept</source>
        <translation>%1&#xa0;: un fichier de ce nom a été créé entre-temps&#xa0;; il a été conservé</translation>
    </message>
    <message>
        <source>%1: cannot be written</source>
        <translation>%1&#xa0;: ne peut pas être écrit</translation>
    </message>
    <message>
        <source>not attempted: %1</source>
        <translation>non tenté&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>LookBatchDialog</name>
    <message>
        <source>Apply Look to Photos</source>
        <translation>Appliquer le look à des photos</translation>
    </message>
    <message>
        <source>Look:</source>
        <translation>Look&#xa0;:</translation>
    </message>
    <message>
        <source>Photos:</source>
        <translation>Photos&#xa0;:</translation>
    </message>
    <message>
        <source>Add &amp;Photos…</source>
        <translation>Ajouter des &amp;photos…</translation>
    </message>
    <message>
        <source>Add &amp;Folder…</source>
        <translation>Ajouter un &amp;dossier…</translation>
    </message>
    <message>
        <source>&amp;Remove</source>
        <translation>&amp;Retirer</translation>
    </message>
    <message>
        <source>Save into:</source>
        <translation>Enregistrer dans&#xa0;:</translation>
    </message>
    <message>
        <source>C&amp;hoose…</source>
        <translation>&amp;Choisir…</translation>
    </message>
    <message>
        <source>Format:</source>
        <translation>Format&#xa0;:</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité&#xa0;:</translation>
    </message>
    <message>
        <source>Keep each photo&apos;s &amp;metadata</source>
        <translation>Garder les &amp;métadonnées de chaque photo</translation>
    </message>
    <message>
        <source>Keep the &amp;location</source>
        <translation>Garder le &amp;lieu</translation>
    </message>
    <message>
        <source>Replace existing files (otherwise files already made with these settings are skipped and others kept)</source>
        <translation>Remplacer les fichiers existants (sinon ceux déjà créés avec ces réglages sont sautés et les autres conservés)</translation>
    </message>
    <message>
        <source>What was written and what failed is listed here.</source>
        <translation>Ce qui a été écrit et ce qui a échoué s’affiche ici.</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Démarrer</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Add Photos</source>
        <translation>Ajouter des photos</translation>
    </message>
    <message>
        <source>Photos (%1)</source>
        <translation>Photos (%1)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Add the Photos of a Folder</source>
        <translation>Ajouter les photos d’un dossier</translation>
    </message>
    <message>
        <source>Save the Photos Into</source>
        <translation>Enregistrer les photos dans</translation>
    </message>
    <message>
        <source>Add the photos to apply the look to.</source>
        <translation>Ajoutez les photos auxquelles appliquer le look.</translation>
    </message>
    <message>
        <source>Choose the folder to save the photos into.</source>
        <translation>Choisissez le dossier où enregistrer les photos.</translation>
    </message>
    <message>
        <source>%1: is not a folder</source>
        <translation>%1&#xa0;: n’est pas un dossier</translation>
    </message>
    <message>
        <source>%1: cannot save into this folder (%2)</source>
        <translation>%1&#xa0;: impossible d’enregistrer dans ce dossier (%2)</translation>
    </message>
    <message>
        <source>Starting…</source>
        <translation>Démarrage…</translation>
    </message>
    <message>
        <source>Photo %1 of %2: %3</source>
        <translation>Photo %1 sur %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>Cancelled: %1 of %2 photos written</source>
        <translation>Annulé&#xa0;: %1 photos sur %2 écrites</translation>
    </message>
    <message>
        <source>Done: %1 of %2 photos written</source>
        <translation>Terminé&#xa0;: %1 photos sur %2 écrites</translation>
    </message>
    <message>
        <source>Cancelled. %1 with %2: %3 of %4 photos written to %5.</source>
        <translation>Annulé. %1 en %2&#xa0;: %3 photos sur %4 écrites dans %5.</translation>
    </message>
    <message>
        <source>%1 with %2: %3 of %4 photos written to %5.</source>
        <translation>%1 en %2&#xa0;: %3 photos sur %4 écrites dans %5.</translation>
    </message>
    <message>
        <source>Failed</source>
        <translation>Échecs</translation>
    </message>
    <message>
        <source>Written</source>
        <translation>Écrites</translation>
    </message>
    <message>
        <source>Skipped, already made with these settings</source>
        <translation>Sautées, déjà créées avec ces réglages</translation>
    </message>
    <message>
        <source>Not written, cancelled</source>
        <translation>Non écrites, annulé</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Annulation…</translation>
    </message>
    <message>
        <source>Not attempted</source>
        <translation>Non tentées</translation>
    </message>
</context>
<context>
    <name>LookFields</name>
    <message>
        <source>First texture</source>
        <translation>Première texture</translation>
    </message>
    <message>
        <source>Strength</source>
        <translation>Intensité</translation>
    </message>
    <message>
        <source>Photo</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>Fade out</source>
        <translation>Estompage</translation>
    </message>
    <message>
        <source>Outline</source>
        <translation>Contour</translation>
    </message>
    <message>
        <source>Textures</source>
        <translation>Textures</translation>
    </message>
    <message>
        <source>Second texture</source>
        <translation>Seconde texture</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>Couleur</translation>
    </message>
    <message>
        <source>Borders</source>
        <translation>Bordures</translation>
    </message>
    <message>
        <source>Paper colour</source>
        <translation>Couleur du papier</translation>
    </message>
    <message>
        <source>Tone</source>
        <translation>Virage</translation>
    </message>
    <message>
        <source>Merge</source>
        <translation>Fusion</translation>
    </message>
    <message>
        <source>Border</source>
        <translation>Bordure</translation>
    </message>
    <message>
        <source>Texture</source>
        <translation>Texture</translation>
    </message>
    <message>
        <source>Posterize</source>
        <translation>Postérisation</translation>
    </message>
    <message>
        <source>Bleach</source>
        <translation>Blanchiment</translation>
    </message>
    <message>
        <source>Smoothing</source>
        <translation>Lissage</translation>
    </message>
    <message>
        <source>Colours</source>
        <translation>Couleurs</translation>
    </message>
    <message>
        <source>Dark tone</source>
        <translation>Ton foncé</translation>
    </message>
    <message>
        <source>Light tone</source>
        <translation>Ton clair</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Kestrova</source>
        <translation>Kestrova</translation>
    </message>
    <message>
        <source>Drop a photo here</source>
        <translation>Déposez une photo ici</translation>
    </message>
    <message>
        <source>Rendering…</source>
        <translation>Calcul en cours…</translation>
    </message>
    <message>
        <source>Open…</source>
        <translation>Ouvrir…</translation>
    </message>
    <message>
        <source>Open a photo (Ctrl+O)</source>
        <translation>Ouvrir une photo (Ctrl+O)</translation>
    </message>
    <message>
        <source>Presets</source>
        <translation>Préréglages</translation>
    </message>
    <message>
        <source>Browse the presets of each look (Ctrl+1)</source>
        <translation>Parcourir les préréglages de chaque look (Ctrl+1)</translation>
    </message>
    <message>
        <source>Adjust</source>
        <translation>Réglages</translation>
    </message>
    <message>
        <source>Sliders and colours of the look (Ctrl+2)</source>
        <translation>Curseurs et couleurs du look (Ctrl+2)</translation>
    </message>
    <message>
        <source>Textures</source>
        <translation>Textures</translation>
    </message>
    <message>
        <source>Pick the look&apos;s two textures (Ctrl+3)</source>
        <translation>Choisir les deux textures du look (Ctrl+3)</translation>
    </message>
    <message>
        <source>Borders</source>
        <translation>Bordures</translation>
    </message>
    <message>
        <source>Pick a border and its paper colour (Ctrl+4)</source>
        <translation>Choisir une bordure et la couleur de son papier (Ctrl+4)</translation>
    </message>
    <message>
        <source>Randomize</source>
        <translation>Aléatoire</translation>
    </message>
    <message>
        <source>A random look (Ctrl+R)</source>
        <translation>Un look aléatoire (Ctrl+R)</translation>
    </message>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>Hold to see the photo without the look (or hold \)</source>
        <translation>Maintenir enfoncé pour voir la photo sans le look (ou maintenir \)</translation>
    </message>
    <message>
        <source>Save…</source>
        <translation>Enregistrer…</translation>
    </message>
    <message>
        <source>Render the photo at full size and save it (Ctrl+S)</source>
        <translation>Calculer la photo en pleine taille et l’enregistrer (Ctrl+S)</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;Look</source>
        <translation>&amp;Look</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>Ai&amp;de</translation>
    </message>
    <message>
        <source>&amp;Open…</source>
        <translation>&amp;Ouvrir…</translation>
    </message>
    <message>
        <source>&amp;Save…</source>
        <translation>&amp;Enregistrer…</translation>
    </message>
    <message>
        <source>Save Look as &amp;Preset…</source>
        <translation>Enregistrer le look comme &amp;préréglage…</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Randomize</source>
        <translation>&amp;Aléatoire</translation>
    </message>
    <message>
        <source>&amp;Presets</source>
        <translation>&amp;Préréglages</translation>
    </message>
    <message>
        <source>&amp;Adjust</source>
        <translation>&amp;Réglages</translation>
    </message>
    <message>
        <source>&amp;Textures</source>
        <translation>&amp;Textures</translation>
    </message>
    <message>
        <source>&amp;Borders</source>
        <translation>&amp;Bordures</translation>
    </message>
    <message>
        <source>More from the &amp;Makers…</source>
        <translation>Autres produits des &amp;créateurs…</translation>
    </message>
    <message>
        <source>Kestrova on the &amp;Web…</source>
        <translation>Kestrova sur le &amp;Web…</translation>
    </message>
    <message>
        <source>&amp;Keyboard Shortcuts</source>
        <translation>&amp;Raccourcis clavier</translation>
    </message>
    <message>
        <source>A&amp;bout Kestrova</source>
        <translation>À &amp;propos de Kestrova</translation>
    </message>
    <message>
        <source>%1 and %2</source>
        <translation>%1 et %2</translation>
    </message>
    <message>
        <source>Open a photo (Ctrl+O) or drop one here</source>
        <translation>Ouvrez une photo (Ctrl+O) ou déposez-en une ici</translation>
    </message>
    <message>
        <source>%1 &amp;Help</source>
        <translation>&amp;Aide de %1</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Affichage</translation>
    </message>
    <message>
        <source>&amp;Panel</source>
        <translation>&amp;Panneau</translation>
    </message>
    <message>
        <source>Show or hide the panel (Ctrl+0)</source>
        <translation>Afficher ou masquer le panneau (Ctrl+0)</translation>
    </message>
    <message>
        <source>Saving… %p%</source>
        <translation>Enregistrement… %p&#xa0;%</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Stop saving (Esc); an existing file stays as it was</source>
        <translation>Arrêter l’enregistrement (Échap)&#xa0;; un fichier existant reste tel quel</translation>
    </message>
    <message>
        <source>Cancelling…</source>
        <translation>Annulation…</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>&amp;Redo</source>
        <translation>&amp;Rétablir</translation>
    </message>
    <message>
        <source>Restore &amp;Factory Presets</source>
        <translation>Rétablir les préréglages d’&amp;usine</translation>
    </message>
    <message>
        <source>Put back the presets that came with Kestrova; your own stay as they are</source>
        <translation>Rétablir les préréglages fournis avec Kestrova&#xa0;; les vôtres restent tels quels</translation>
    </message>
    <message>
        <source>Open Photo</source>
        <translation>Ouvrir une photo</translation>
    </message>
    <message>
        <source>Photos (%1);;All files (*)</source>
        <translation>Photos (%1);;Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>Replace the Original?</source>
        <translation>Remplacer l’original&#xa0;?</translation>
    </message>
    <message>
        <source>“%1” is the photo you are editing; replacing it loses the original.
Do you want to replace it with the rendered photo?</source>
        <translation>«&#xa0;%1&#xa0;» est la photo que vous modifiez&#xa0;; la remplacer fait perdre l’original.
Voulez-vous la remplacer par la photo calculée&#xa0;?</translation>
    </message>
    <message>
        <source>Replace Original</source>
        <translation>Remplacer l’original</translation>
    </message>
    <message>
        <source>Saving the photo at full size…</source>
        <translation>Enregistrement de la photo en pleine taille…</translation>
    </message>
    <message>
        <source>Saved “%1”</source>
        <translation>«&#xa0;%1&#xa0;» enregistré</translation>
    </message>
    <message>
        <source>Delete Preset</source>
        <translation>Supprimer le préréglage</translation>
    </message>
    <message>
        <source>Delete the %1 preset “%2”?</source>
        <translation>Supprimer le préréglage %1 «&#xa0;%2&#xa0;»&#xa0;?</translation>
    </message>
    <message>
        <source>Its file and picture are removed. A preset that came with Kestrova can be put back with Look ▸ Restore Factory Presets; one of your own cannot.</source>
        <translation>Son fichier et sa vignette sont supprimés. Un préréglage fourni avec Kestrova peut être rétabli par Look ▸ Rétablir les préréglages d’usine&#xa0;; un des vôtres, non.</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Keep</source>
        <translation>Conserver</translation>
    </message>
    <message>
        <source>Restore Factory Presets</source>
        <translation>Rétablir les préréglages d’usine</translation>
    </message>
    <message>
        <source>Every preset that came with Kestrova is in place.</source>
        <translation>Tous les préréglages fournis avec Kestrova sont en place.</translation>
    </message>
    <message>
        <source>1 preset put back.</source>
        <translation>1 préréglage rétabli.</translation>
    </message>
    <message>
        <source>%1 presets put back.</source>
        <translation>%1 préréglages rétablis.</translation>
    </message>
    <message>
        <source>Save the current %1 look as a preset named:</source>
        <translation>Enregistrer le look %1 actuel comme préréglage nommé&#xa0;:</translation>
    </message>
    <message>
        <source>The preset “%1” could not be saved.</source>
        <translation>Le préréglage «&#xa0;%1&#xa0;» n’a pas pu être enregistré.</translation>
    </message>
    <message>
        <source>Cannot save preset</source>
        <translation>Impossible d’enregistrer le préréglage</translation>
    </message>
    <message>
        <source>Open &amp;Recent</source>
        <translation>Ouvrir une photo &amp;récente</translation>
    </message>
    <message>
        <source>&amp;Clear Recent Photos</source>
        <translation>&amp;Effacer les photos récentes</translation>
    </message>
    <message>
        <source>Cannot open photo</source>
        <translation>Impossible d’ouvrir la photo</translation>
    </message>
    <message>
        <source>%1 is no longer there; it was removed from the recent photos.</source>
        <translation>%1 n’existe plus&#xa0;; la photo a été retirée des photos récentes.</translation>
    </message>
    <message>
        <source>Cannot show help</source>
        <translation>Impossible d’afficher l’aide</translation>
    </message>
    <message>
        <source>The help page %1 is missing from the installation.</source>
        <translation>La page d’aide %1 manque dans l’installation.</translation>
    </message>
    <message>
        <source>No program could open the help page %1.</source>
        <translation>Aucun programme n’a pu ouvrir la page d’aide %1.</translation>
    </message>
    <message>
        <source>Open a photo</source>
        <translation>Ouvrir une photo</translation>
    </message>
    <message>
        <source>Save the photo with its look</source>
        <translation>Enregistrer la photo avec son look</translation>
    </message>
    <message>
        <source>Save the look as a preset</source>
        <translation>Enregistrer le look comme préréglage</translation>
    </message>
    <message>
        <source>Undo the last change of the look</source>
        <translation>Annuler la dernière modification du look</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Rétablir</translation>
    </message>
    <message>
        <source>A random look</source>
        <translation>Un look aléatoire</translation>
    </message>
    <message>
        <source>Presets, Adjust, Textures, Borders</source>
        <translation>Préréglages, Réglages, Textures, Bordures</translation>
    </message>
    <message>
        <source>Show or hide the panel</source>
        <translation>Afficher ou masquer le panneau</translation>
    </message>
    <message>
        <source>arrows, Home, End, Enter</source>
        <translation>flèches, Début, Fin, Entrée</translation>
    </message>
    <message>
        <source>Move in a grid of thumbnails and apply the current one</source>
        <translation>Se déplacer dans une grille de vignettes et appliquer la vignette courante</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Aide</translation>
    </message>
    <message>
        <source>hold \</source>
        <translation>maintenir \</translation>
    </message>
    <message>
        <source>Compare with the original photo</source>
        <translation>Comparer avec la photo d’origine</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Keyboard Shortcuts</source>
        <translation>Raccourcis clavier</translation>
    </message>
    <message>
        <source>About Kestrova</source>
        <translation>À propos de Kestrova</translation>
    </message>
    <message>
        <source>&lt;h3&gt;Kestrova %1&lt;/h3&gt;&lt;p&gt;Grunge looks for your photos: %2.&lt;/p&gt;&lt;p&gt;Open a photo, pick a look or a preset, tune it, and save the full-size result.&lt;/p&gt;</source>
        <translation>&lt;h3&gt;Kestrova %1&lt;/h3&gt;&lt;p&gt;Des looks grunge pour vos photos&#xa0;: %2.&lt;/p&gt;&lt;p&gt;Ouvrez une photo, choisissez un look ou un préréglage, ajustez-le et enregistrez le résultat en pleine taille.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Saving… cancel the save to close the window</source>
        <translation>Enregistrement en cours… annulez-le pour fermer la fenêtre</translation>
    </message>
    <message>
        <source>&amp;Full Screen</source>
        <translation>&amp;Plein écran</translation>
    </message>
    <message>
        <source>&amp;Next Photo</source>
        <translation>Photo &amp;suivante</translation>
    </message>
    <message>
        <source>P&amp;revious Photo</source>
        <translation>Photo p&amp;récédente</translation>
    </message>
    <message>
        <source>%1 (%2 of %3)</source>
        <translation>%1 (%2 sur %3)</translation>
    </message>
    <message>
        <source>The next photo of the folder</source>
        <translation>La photo suivante du dossier</translation>
    </message>
    <message>
        <source>The previous photo of the folder</source>
        <translation>La photo précédente du dossier</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Zoom &amp;avant</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Zoom a&amp;rrière</translation>
    </message>
    <message>
        <source>&amp;Fit in Window (Ctrl+0 over the photo)</source>
        <translation>A&amp;juster à la fenêtre (Ctrl+0 sur la photo)</translation>
    </message>
    <message>
        <source>&amp;Actual Pixels, 100 % (Ctrl+1 over the photo)</source>
        <translation>&amp;Pixels réels, 100 % (Ctrl+1 sur la photo)</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>Ni&amp;veau de zoom</translation>
    </message>
    <message>
        <source>%1 %</source>
        <translation>%1 %</translation>
    </message>
    <message>
        <source>&amp;Split Before and After</source>
        <translation>Avant et après &amp;côte à côte</translation>
    </message>
    <message>
        <source>The original left of a divider you can drag, the look right of it</source>
        <translation>L’original à gauche d’un séparateur à faire glisser, le look à droite</translation>
    </message>
    <message>
        <source>Cannot open the web page</source>
        <translation>Impossible d’ouvrir la page web</translation>
    </message>
    <message>
        <source>No program could open %1. Install a web browser, or open the address in one yourself.</source>
        <translation>Aucun programme n’a pu ouvrir %1. Installez un navigateur web, ou ouvrez l’adresse vous-même dans l’un d’eux.</translation>
    </message>
    <message>
        <source>&amp;Histogram</source>
        <translation>&amp;Histogramme</translation>
    </message>
    <message>
        <source>The render&apos;s red, green, blue and luminance, with the share of clipped pixels</source>
        <translation>Le rouge, le vert, le bleu et la luminance du rendu, avec la part des pixels écrêtés</translation>
    </message>
    <message>
        <source>Mark &amp;Clipped Pixels</source>
        <translation>Marquer les pixels é&amp;crêtés</translation>
    </message>
    <message>
        <source>Show pixels clipped in the highlights in red and in the shadows in blue</source>
        <translation>Montrer en rouge les pixels écrêtés dans les hautes lumières, en bleu ceux des ombres</translation>
    </message>
    <message>
        <source>Delete the current preset (asked first)</source>
        <translation>Supprimer le préréglage courant (après confirmation)</translation>
    </message>
    <message>
        <source>Show or hide the histogram</source>
        <translation>Afficher ou masquer l’histogramme</translation>
    </message>
    <message>
        <source>Mark the clipped pixels</source>
        <translation>Marquer les pixels écrêtés</translation>
    </message>
    <message>
        <source>Full screen, or back</source>
        <translation>Plein écran, ou retour</translation>
    </message>
    <message>
        <source>&amp;Import Preset…</source>
        <translation>&amp;Importer un préréglage…</translation>
    </message>
    <message>
        <source>Import Preset</source>
        <translation>Importer un préréglage</translation>
    </message>
    <message>
        <source>Kestrova presets (*.%1)</source>
        <translation>Préréglages Kestrova (*.%1)</translation>
    </message>
    <message>
        <source>Export Preset</source>
        <translation>Exporter le préréglage</translation>
    </message>
    <message>
        <source>Pres&amp;et Previews on This Photo</source>
        <translation>Aperçu des préréglages sur cette &amp;photo</translation>
    </message>
    <message>
        <source>Show each preset in the preset browser on the open photo instead of its sample</source>
        <translation>Montrer chaque préréglage du navigateur sur la photo ouverte plutôt que sur son exemple</translation>
    </message>
    <message>
        <source>Apply Look to &amp;Photos…</source>
        <translation>Appliquer le look à des &amp;photos…</translation>
    </message>
    <message>
        <source>%1, preset %2</source>
        <translation>%1, préréglage %2</translation>
    </message>
    <message>
        <source>Apply &amp;Look From Saved Photo…</source>
        <translation>Appliquer le &amp;look d’une photo enregistrée…</translation>
    </message>
    <message>
        <source>Apply Look From Saved Photo</source>
        <translation>Appliquer le look d’une photo enregistrée</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>Tous les fichiers (*)</translation>
    </message>
    <message>
        <source>This photo was saved before with another look; click to use that look again (Undo takes it back)</source>
        <translation>Cette photo a déjà été enregistrée avec un autre look ; cliquez pour le réutiliser (Annuler le retire)</translation>
    </message>
    <message>
        <source>Restore Last Saved Look (%1)</source>
        <translation>Rétablir le dernier look enregistré (%1)</translation>
    </message>
</context>
<context>
    <name>PopArtGrunge</name>
    <message>
        <source>Pop Grunge</source>
        <translation>Pop Grunge</translation>
    </message>
    <message>
        <source>Strength of the first texture layer</source>
        <translation>Intensité du premier calque de texture</translation>
    </message>
    <message>
        <source>Colour of the first texture layer</source>
        <translation>Couleur du premier calque de texture</translation>
    </message>
    <message>
        <source>Strength of the second texture layer</source>
        <translation>Intensité du second calque de texture</translation>
    </message>
    <message>
        <source>Colour of the second texture layer</source>
        <translation>Couleur du second calque de texture</translation>
    </message>
    <message>
        <source>How strongly the photo is toned</source>
        <translation>Intensité du virage de la photo</translation>
    </message>
    <message>
        <source>The colour of the dark tones</source>
        <translation>La couleur des tons foncés</translation>
    </message>
    <message>
        <source>The colour of the light tones</source>
        <translation>La couleur des tons clairs</translation>
    </message>
    <message>
        <source>How much the photo fades towards the paper</source>
        <translation>À quel point la photo s’estompe vers le papier</translation>
    </message>
    <message>
        <source>Size of the colour palette</source>
        <translation>Taille de la palette de couleurs</translation>
    </message>
    <message>
        <source>Smoothing of the reduced colours</source>
        <translation>Lissage des couleurs réduites</translation>
    </message>
    <message>
        <source>Outline strength</source>
        <translation>Intensité du contour</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>Normal</translation>
    </message>
    <message>
        <source>Merge the layers normally</source>
        <translation>Fusionner les calques normalement</translation>
    </message>
    <message>
        <source>Layered</source>
        <translation>Superposé</translation>
    </message>
    <message>
        <source>Merge the layers one over the other</source>
        <translation>Superposer les calques les uns sur les autres</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>Réinitialiser</translation>
    </message>
    <message>
        <source>Back to the look&apos;s defaults</source>
        <translation>Revenir aux valeurs par défaut du look</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Close the controls and keep the values</source>
        <translation>Fermer les réglages et garder les valeurs précédentes</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Apply and render the preview</source>
        <translation>Appliquer et calculer l’aperçu</translation>
    </message>
</context>
<context>
    <name>PresetCategoryList</name>
    <message>
        <source>Delete presets</source>
        <translation>Supprimer des préréglages</translation>
    </message>
    <message>
        <source>Delete &quot;%1&quot;</source>
        <translation>Supprimer «&#xa0;%1&#xa0;»</translation>
    </message>
</context>
<context>
    <name>PresetFiles</name>
    <message>
        <source>%1: cannot use the preset file: it %2</source>
        <translation>%1 : fichier de préréglage inutilisable : it %2</translation>
    </message>
    <message>
        <source>%1: not a preset body (it is not a text file: control byte 0x%2 at offset %3)</source>
        <translation>%1 : pas un préréglage (pas un fichier texte : octet de contrôle 0x%2 à la position %3)</translation>
    </message>
    <message>
        <source>%1: not a preset body (it is not UTF-8 text)</source>
        <translation>%1 : pas un préréglage (pas du texte UTF-8)</translation>
    </message>
    <message>
        <source>%1: not a shared preset (its first line is not &quot;%2&quot;)</source>
        <translation>%1 : pas un préréglage partagé (sa première ligne n’est pas « %2 »)</translation>
    </message>
    <message>
        <source>%1: unknown look &quot;%2&quot;</source>
        <translation>%1 : look inconnu « %2 »</translation>
    </message>
    <message>
        <source>%1: line %2 is not &quot;look:&quot; or &quot;name:&quot; (a blank line comes before the body)</source>
        <translation>%1 : la ligne %2 n’est ni « look: » ni « name: » (une ligne vide précède le contenu)</translation>
    </message>
    <message>
        <source>%1: the preset file names no %2</source>
        <translation>%1 : le fichier de préréglage n’indique pas %2</translation>
    </message>
    <message>
        <source>%1: the preset file holds no preset body</source>
        <translation>%1 : le fichier ne contient aucun préréglage</translation>
    </message>
    <message>
        <source>%1: unknown look</source>
        <translation>%1 : look inconnu</translation>
    </message>
    <message>
        <source>%1: cannot make the preset folder %2 (%3)</source>
        <translation>%1 : impossible de créer le dossier de préréglages %2 (%3)</translation>
    </message>
    <message>
        <source>Could not save the preset &quot;%1&quot; to %2: %3</source>
        <translation>Impossible d’enregistrer le préréglage «&#xa0;%1&#xa0;» dans %2&#xa0;: %3</translation>
    </message>
    <message>
        <source>unknown look</source>
        <translation>look inconnu</translation>
    </message>
    <message>
        <source>%1 has no preset &quot;%2&quot;</source>
        <translation>%1 n’a pas de préréglage « %2 »</translation>
    </message>
    <message>
        <source>%1: a file of that name exists already; choose another name</source>
        <translation>%1&#xa0;: un fichier de ce nom existe déjà&#xa0;; choisissez un autre nom</translation>
    </message>
    <message>
        <source>%1: the preset could not be written (%2)</source>
        <translation>%1 : le préréglage n’a pas pu être écrit (%2)</translation>
    </message>
</context>
<context>
    <name>SavePhotoDialog</name>
    <message>
        <source>Save Photo</source>
        <translation>Enregistrer la photo</translation>
    </message>
    <message>
        <source>Image type:</source>
        <translation>Type d’image&#xa0;:</translation>
    </message>
    <message>
        <source>1.00 is the highest quality, with full colour detail</source>
        <translation>1,00 est la meilleure qualité, avec tout le détail des couleurs</translation>
    </message>
    <message>
        <source>Quality:</source>
        <translation>Qualité&#xa0;:</translation>
    </message>
    <message>
        <source>%1 has no transparency: the transparent parts of this photo will be flattened over white. Choose %2 to keep them.</source>
        <translation>Le %1 ne gère pas la transparence&#xa0;: les parties transparentes de cette photo seront aplaties sur du blanc. Choisissez %2 pour les conserver.</translation>
    </message>
    <message>
        <source>%1 or %2</source>
        <translation>%1 ou %2</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1, %2</translation>
    </message>
    <message>
        <source>Keep the photo&apos;s metadata</source>
        <translation>Conserver les métadonnées de la photo</translation>
    </message>
    <message>
        <source>Keep its location</source>
        <translation>Conserver le lieu de prise de vue</translation>
    </message>
    <message>
        <source>%1 image (%2)</source>
        <translation>Image %1 (%2)</translation>
    </message>
    <message>
        <source>Replace File?</source>
        <translation>Remplacer le fichier&#xa0;?</translation>
    </message>
    <message>
        <source>“%1” already exists in “%2”.
Do you want to replace it?</source>
        <translation>«&#xa0;%1&#xa0;» existe déjà dans «&#xa0;%2&#xa0;».
Voulez-vous le remplacer&#xa0;?</translation>
    </message>
    <message>
        <source>Full size</source>
        <translation>Taille réelle</translation>
    </message>
    <message>
        <source>Long edge in pixels</source>
        <translation>Grand côté en pixels</translation>
    </message>
    <message>
        <source>Percentage</source>
        <translation>Pourcentage</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille :</translation>
    </message>
    <message>
        <source>A smaller size is made from the full-size render by averaging; a photo is never enlarged</source>
        <translation>Une taille plus petite est obtenue en moyennant le rendu en taille réelle ; une photo n’est jamais agrandie</translation>
    </message>
    <message>
        <source> px</source>
        <translation> px</translation>
    </message>
</context>
<context>
    <name>SavePresetSheet</name>
    <message>
        <source>Save Preset</source>
        <translation>Enregistrer le préréglage</translation>
    </message>
    <message>
        <source>Save the current look as a preset named:</source>
        <translation>Enregistrer le look actuel comme préréglage nommé&#xa0;:</translation>
    </message>
    <message>
        <source>Preset name</source>
        <translation>Nom du préréglage</translation>
    </message>
    <message>
        <source>A preset of the same name is replaced.</source>
        <translation>Un préréglage du même nom est remplacé.</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
</context>
<context>
    <name>SavedLook</name>
    <message>
        <source>control byte 0x%1 at offset %2</source>
        <translation>octet de contrôle 0x%1 à la position %2</translation>
    </message>
    <message>
        <source>not UTF-8 text</source>
        <translation>pas du texte UTF-8</translation>
    </message>
    <message>
        <source>its exact value &quot;%1&quot; names no real field of the look with a number</source>
        <translation>sa valeur exacte « %1 » ne nomme aucun champ numérique du look avec un nombre</translation>
    </message>
    <message>
        <source>its exact value of %1 does not agree with its preset body</source>
        <translation>sa valeur exacte de %1 ne concorde pas avec le texte de son préréglage</translation>
    </message>
    <message>
        <source>%1: cannot use its look: %2</source>
        <translation>%1 : son look est inutilisable : %2</translation>
    </message>
    <message>
        <source>the look record has no &quot;%1&quot;</source>
        <translation>l’enregistrement du look n’a pas de « %1 »</translation>
    </message>
    <message>
        <source>the look record is of form &quot;%1&quot;, and this version of Kestrova reads form %2</source>
        <translation>l’enregistrement du look est de forme « %1 », et cette version de Kestrova lit la forme %2</translation>
    </message>
    <message>
        <source>unknown look &quot;%1&quot;</source>
        <translation>look inconnu « %1 »</translation>
    </message>
    <message>
        <source>its preset body is %1 bytes, more than the %2 a preset may have</source>
        <translation>le texte de son préréglage fait %1 octets, plus que les %2 permis</translation>
    </message>
    <message>
        <source>its preset body is not text (%1)</source>
        <translation>le texte de son préréglage n’est pas du texte (%1)</translation>
    </message>
    <message>
        <source>its preset body is empty</source>
        <translation>le texte de son préréglage est vide</translation>
    </message>
    <message>
        <source>its preset name is not a name (%1)</source>
        <translation>le nom de son préréglage n’est pas un nom (%1)</translation>
    </message>
    <message>
        <source>too long</source>
        <translation>trop long</translation>
    </message>
    <message>
        <source>its version is not a version number</source>
        <translation>sa version n’est pas un numéro de version</translation>
    </message>
    <message>
        <source>its exact values are too long</source>
        <translation>ses valeurs exactes sont trop longues</translation>
    </message>
    <message>
        <source>%1: cannot use its look: its XMP metadata cannot be read (not well-formed, or not UTF-8)</source>
        <translation>%1 : son look est inutilisable : ses métadonnées XMP sont illisibles (mal formées, ou pas en UTF-8)</translation>
    </message>
    <message>
        <source>%1: carries no Kestrova look (it was not saved by Kestrova, or its metadata was removed since)</source>
        <translation>%1 : ne porte aucun look Kestrova (pas enregistré par Kestrova, ou ses métadonnées ont été retirées depuis)</translation>
    </message>
    <message>
        <source>%1, preset %2</source>
        <translation>%1, préréglage %2</translation>
    </message>
</context>
<context>
    <name>TexturePages</name>
    <message>
        <source>Textures and Borders</source>
        <translation>Textures et bordures</translation>
    </message>
    <message>
        <source>First texture</source>
        <translation>Première texture</translation>
    </message>
    <message>
        <source>Pick the first texture</source>
        <translation>Choisir la première texture</translation>
    </message>
    <message>
        <source>Second texture</source>
        <translation>Seconde texture</translation>
    </message>
    <message>
        <source>Pick the second texture</source>
        <translation>Choisir la seconde texture</translation>
    </message>
    <message>
        <source>Click a texture to use it as the first layer</source>
        <translation>Cliquez sur une texture pour l’utiliser comme premier calque</translation>
    </message>
    <message>
        <source>Colour of the paper around the border</source>
        <translation>Couleur du papier autour de la bordure</translation>
    </message>
    <message>
        <source>Click a border to frame the photo</source>
        <translation>Cliquez sur une bordure pour encadrer la photo</translation>
    </message>
    <message>
        <source>Click a texture to use it as the second layer</source>
        <translation>Cliquez sur une texture pour l’utiliser comme second calque</translation>
    </message>
</context>
</TS>
