/*
 * Clears the record's text fields through one list of pointers, which a new string field has to
 * join.
 */
#include "render/DatasetData.h"

void DatasetData::reset() {
    for (std::u16string* field : {&Name, &Creationtime, &Comment, &Media, &Method, &RequestArea, &DataArea,
                                  &DrawingMargin, &Unit, &Accuracy, &Request, &Copyright, &Message}) {
        field->clear();
    }
}
